import { describe, expect, it, vi } from "vitest";
import { createHostAccess } from "./hostAccess";
import { createQueueStore, isRequestId, legacyRequestId, type SendOutcome, type SetAside } from "./queues";
import { createFakeHost } from "./testing/fakeHost";

const e = (id: string) => ({ requestId: `00000000-0000-4000-8000-${id.padStart(12, "0")}`, id });

function setup(initial?: unknown) {
  const host = createFakeHost();
  if (initial !== undefined) host.setFile("usage_queue.json", initial);
  const setAside: SetAside[] = [];
  const queues = createQueueStore(createHostAccess(host), { onSetAside: (event) => setAside.push(event) });
  return { host, queues, setAside };
}

const idOf = (entry: unknown) => (entry as { id: string }).id;

/** A send whose answers the test releases one by one. */
function gatedSend(failing: Set<string> = new Set()) {
  const sent: string[] = [];
  const gates: Array<() => void> = [];
  const send = (entry: unknown) => {
    const id = idOf(entry);
    sent.push(id);
    return new Promise<SendOutcome>((resolve) => gates.push(() => resolve(failing.has(id) ? "failed" : "sent")));
  };
  const releaseAll = async () => {
    await settle();
    while (gates.length > 0) {
      gates.shift()?.();
      await settle();
    }
  };
  return { sent, send, gates, releaseAll };
}

async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}

describe("queue flush", () => {
  it("keeps exactly the failed entries in their old order, and drops the refused ones", async () => {
    const { host, queues } = setup([e("a"), e("b"), e("c"), e("d"), e("x")]);
    const outcome: Record<string, SendOutcome> = { b: "failed", d: "failed", x: "refused" };
    await queues.flush("usage_queue.json", async (entry) => outcome[idOf(entry)] ?? "sent");
    expect(host.file("usage_queue.json")).toEqual([e("b"), e("d")]);
  });

  it.each([
    { name: "a missing file", initial: undefined },
    { name: "an empty list", initial: [] },
  ])("writes an empty list back for $name", async ({ initial }) => {
    const { host, queues, setAside } = setup(initial);
    const sent: unknown[] = [];
    await queues.flush("usage_queue.json", async (entry) => (sent.push(entry), "sent"));
    expect(sent).toEqual([]);
    expect(host.file("usage_queue.json")).toEqual([]);
    expect(setAside).toEqual([]);
  });

  it("sends one entry at a time, each after the previous answer", async () => {
    const { queues } = setup([e("a"), e("b")]);
    const gate = gatedSend();
    const done = queues.flush("usage_queue.json", gate.send);
    await settle();
    expect(gate.sent).toEqual(["a"]);
    gate.gates.shift()?.();
    await settle();
    expect(gate.sent).toEqual(["a", "b"]);
    await gate.releaseAll();
    await done;
  });

  it("lets an entry appended during a flush survive and follow the written-back ones", async () => {
    const { host, queues } = setup([e("a"), e("b")]);
    const gate = gatedSend(new Set(["a"]));
    const flushing = queues.flush("usage_queue.json", gate.send);
    await settle();
    const appending = queues.append("usage_queue.json", e("new"));
    await gate.releaseAll();
    await Promise.all([flushing, appending]);
    expect(host.file("usage_queue.json")).toEqual([e("a"), e("new")]);
  });

  it("never sends an entry twice when two flushes overlap", async () => {
    const { host, queues } = setup([e("a"), e("b")]);
    const gate = gatedSend(new Set(["b"]));
    const first = queues.flush("usage_queue.json", gate.send);
    const second = queues.flush("usage_queue.json", gate.send);
    await gate.releaseAll();
    await Promise.all([first, second]);
    // The second flush starts from what the first wrote back: only "b" again.
    expect(gate.sent).toEqual(["a", "b", "b"]);
    expect(host.file("usage_queue.json")).toEqual([e("b")]);
  });

  it("keeps an entry whose append failed to write and writes it with the next write of its file", async () => {
    const { host, queues } = setup([]);
    host.failWhen((command) => (command === "write_app_json" ? "disk full" : null));
    await expect(queues.append("usage_queue.json", e("first"))).rejects.toThrow("disk full");
    await expect(queues.append("usage_queue.json", e("second"))).rejects.toThrow("disk full");
    host.failWhen(null);
    await queues.append("usage_queue.json", e("third"));
    expect(host.file("usage_queue.json")).toEqual([e("first"), e("second"), e("third")]);
  });

  it("tries a failed write once more at once", async () => {
    const { host, queues } = setup([]);
    let failures = 1;
    host.failWhen((command) => (command === "write_app_json" && failures-- > 0 ? "The process cannot access the file. (os error 32)" : null));
    await queues.append("usage_queue.json", e("a"));
    expect(host.file("usage_queue.json")).toEqual([e("a")]);
    expect(host.callsOf("write_app_json")).toHaveLength(2);
  });

  it("writes entries held in memory again every second until the write succeeds", async () => {
    vi.useFakeTimers();
    try {
      const { host, queues } = setup([]);
      host.failWhen((command) => (command === "write_app_json" ? "disk full" : null));
      await expect(queues.append("usage_queue.json", e("a"))).rejects.toThrow("disk full");
      await vi.advanceTimersByTimeAsync(3_000);
      expect(host.file("usage_queue.json")).toEqual([]);
      host.failWhen(null);
      await vi.advanceTimersByTimeAsync(1_000);
      expect(host.file("usage_queue.json")).toEqual([e("a")]);
      const writes = host.callsOf("write_app_json").length;
      await vi.advanceTimersByTimeAsync(10_000);
      expect(host.callsOf("write_app_json")).toHaveLength(writes);
    } finally {
      vi.useRealTimers();
    }
  });

  it("sends entries still unwritten with a flush, and forgets them once written", async () => {
    const { host, queues } = setup([e("a")]);
    host.failWhen((command) => (command === "write_app_json" ? "disk full" : null));
    await expect(queues.append("usage_queue.json", e("b"))).rejects.toThrow("disk full");
    host.failWhen(null);
    const sent: string[] = [];
    await queues.flush("usage_queue.json", async (entry) => (sent.push(idOf(entry)), "sent"));
    expect(sent).toEqual(["a", "b"]);
    await queues.flush("usage_queue.json", async (entry) => (sent.push(idOf(entry)), "sent"));
    expect(sent).toEqual(["a", "b"]);
    expect(host.file("usage_queue.json")).toEqual([]);
  });

  it("writes each queue file once per flush", async () => {
    const { host, queues } = setup([e("a"), e("b")]);
    await queues.flush("usage_queue.json", async () => "failed");
    expect(host.callsOf("write_app_json")).toHaveLength(1);
  });
});

describe("request ids of entries written before entries had them", () => {
  const legacy = [
    { usageDate: "2026-01-05", minutes: 1 },
    { usageDate: "2026-01-05", minutes: 1 },
  ];

  it("gives each its own id, the same one on every read, and stores it with the entries kept", async () => {
    const seen: string[][] = [];
    const { host, queues } = setup(legacy);
    for (let round = 0; round < 2; round++) {
      const ids: string[] = [];
      // The write-back fails: the file keeps its old, id-less entries.
      host.failWhen((command) => (round === 0 && command === "write_app_json" ? "disk full" : null));
      await queues
        .flush("usage_queue.json", async (entry) => (ids.push(entry.requestId), "failed"))
        .catch(() => undefined);
      seen.push(ids);
    }
    expect(seen[0]).toEqual(seen[1]);
    expect(new Set(seen[0]).size).toBe(2);
    expect(seen[0]?.every(isRequestId)).toBe(true);
    expect(host.file("usage_queue.json")).toEqual(legacy.map((entry, i) => ({ ...entry, requestId: seen[0]?.[i] })));
  });

  it("differ between files and positions", () => {
    const entry = legacy[0];
    const ids = [
      legacyRequestId("usage_queue.json", 0, entry),
      legacyRequestId("usage_queue.json", 1, entry),
      legacyRequestId("usage_log_queue.json", 0, entry),
    ];
    expect(new Set(ids).size).toBe(3);
  });
});

describe("a queue file that cannot be read", () => {
  it.each([
    { name: "text that does not parse", raw: '[{"usageDate": "2026-01-05",' },
    { name: "an empty file", raw: "" },
    { name: "a value that is not a list", raw: '{"minutes": 1000}' },
  ])("is moved aside and kept, reported, and the queue starts empty: $name", async ({ raw }) => {
    const { host, queues, setAside } = setup();
    host.setRawFile("usage_queue.json", raw);
    await queues.append("usage_queue.json", e("new"));
    const aside = host.fileNames().filter((name) => name.startsWith("usage_queue.json.unreadable-"));
    expect(aside).toHaveLength(1);
    expect(host.rawFile(aside[0] as string)).toBe(raw);
    expect(host.file("usage_queue.json")).toEqual([e("new")]);
    expect(setAside).toEqual([expect.objectContaining({ file: "usage_queue.json", movedTo: aside[0] })]);
    expect(host.logs.map((l) => l.message)).toContain("Unreadable queue file set aside.");
  });

  it("that fails for another reason stops the flush without writing or sending", async () => {
    const { host, queues, setAside } = setup([e("a")]);
    host.failWhen((command) =>
      command === "read_app_json" ? "The process cannot access the file because it is being used by another process. (os error 32)" : null,
    );
    const sent: unknown[] = [];
    await expect(queues.flush("usage_queue.json", async (entry) => (sent.push(entry), "sent"))).rejects.toThrow("os error 32");
    expect(sent).toEqual([]);
    expect(host.callsOf("write_app_json")).toEqual([]);
    expect(host.callsOf("set_aside_app_json")).toEqual([]);
    expect(setAside).toEqual([]);
    host.failWhen(null);
    expect(host.file("usage_queue.json")).toEqual([e("a")]);
  });

  it("drops list members that are not records, with a log line, and sends the rest", async () => {
    const { host, queues } = setup([e("a"), 42, null, "x"]);
    const sent: string[] = [];
    await queues.flush("usage_queue.json", async (entry) => (sent.push(idOf(entry)), "sent"));
    expect(sent).toEqual(["a"]);
    expect(host.logs).toContainEqual({ message: "Queue entries that are not records were dropped.", metadata: { file: "usage_queue.json", dropped: 3 } });
  });
});
