import { describe, expect, it } from "vitest";
import { createHostAccess } from "./hostAccess";
import { createQueueStore } from "./queues";
import { createFakeHost } from "./testing/fakeHost";

function setup(initial?: unknown) {
  const host = createFakeHost();
  if (initial !== undefined) host.setFile("usage_queue.json", initial);
  const queues = createQueueStore(createHostAccess(host));
  return { host, queues };
}

/** A send whose answers the test releases one by one. */
function gatedSend(failing: Set<string> = new Set()) {
  const sent: string[] = [];
  const gates: Array<() => void> = [];
  const send = (entry: unknown) => {
    const id = (entry as { id: string }).id;
    sent.push(id);
    return new Promise<boolean>((resolve) => gates.push(() => resolve(!failing.has(id))));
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
  it("keeps exactly the failed entries, in their old order", async () => {
    const { host, queues } = setup([{ id: "a" }, { id: "b" }, { id: "c" }, { id: "d" }]);
    const failing = new Set(["b", "d"]);
    await queues.flush("usage_queue.json", async (e) => !failing.has((e as { id: string }).id));
    expect(host.file("usage_queue.json")).toEqual([{ id: "b" }, { id: "d" }]);
  });

  it.each([
    { name: "a missing file", initial: undefined },
    { name: "an empty list", initial: [] },
    { name: "a file that is not a list", initial: { broken: true } },
  ])("writes an empty list back for $name", async ({ initial }) => {
    const { host, queues } = setup(initial);
    const sent: unknown[] = [];
    await queues.flush("usage_queue.json", async (e) => (sent.push(e), true));
    expect(sent).toEqual([]);
    expect(host.file("usage_queue.json")).toEqual([]);
  });

  it("sends one entry at a time, each after the previous answer", async () => {
    const { queues } = setup([{ id: "a" }, { id: "b" }]);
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
    const { host, queues } = setup([{ id: "a" }, { id: "b" }]);
    const gate = gatedSend(new Set(["a"]));
    const flushing = queues.flush("usage_queue.json", gate.send);
    await settle();
    const appending = queues.append("usage_queue.json", { id: "new" });
    await gate.releaseAll();
    await Promise.all([flushing, appending]);
    expect(host.file("usage_queue.json")).toEqual([{ id: "a" }, { id: "new" }]);
  });

  it("never sends an entry twice when two flushes overlap", async () => {
    const { host, queues } = setup([{ id: "a" }, { id: "b" }]);
    const gate = gatedSend(new Set(["b"]));
    const first = queues.flush("usage_queue.json", gate.send);
    const second = queues.flush("usage_queue.json", gate.send);
    await gate.releaseAll();
    await Promise.all([first, second]);
    // The second flush starts from what the first wrote back: only "b" again.
    expect(gate.sent).toEqual(["a", "b", "b"]);
    expect(host.file("usage_queue.json")).toEqual([{ id: "b" }]);
  });

  it("keeps serving a file after an operation on it failed", async () => {
    const { host, queues } = setup([]);
    host.failWhen((command) => (command === "write_app_json" ? "disk full" : null));
    await expect(queues.append("usage_queue.json", { id: "lost" })).rejects.toThrow("disk full");
    host.failWhen(null);
    await queues.append("usage_queue.json", { id: "kept" });
    expect(host.file("usage_queue.json")).toEqual([{ id: "kept" }]);
  });
});
