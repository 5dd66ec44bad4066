// Twenty-four hours of use against the real backend stand-in, on a fake clock:
// the service unreachable for random stretches (one of them 8 hours), answers
// lost after the service committed, queue writes that fail, a queue file that
// is damaged, and the client killed and started again from its files at random
// moments. Afterwards the service must hold every minute, activity sample,
// checklist completion and policy event exactly once, and the queues must be
// empty. Runs only when NORVIK_CONTRACT_URL names a stand-in (scripts/test-backend).
import { execFile } from "node:child_process";
import { randomUUID } from "node:crypto";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ClientConfig } from "./clientState";
import { createController, type Controller } from "./controller";
import type { CommandResult, Host, HostCommand, InvokeArgs } from "./host";
import { createSupabaseService, type ProcedureName, type Service, type ServiceResult } from "./service";
import { createFakeHost } from "./testing/fakeHost";

const URL_BASE = process.env.NORVIK_CONTRACT_URL ?? "";
const KEY = process.env.NORVIK_CONTRACT_KEY ?? "sb_publishable_NorvikLocalDevelopmentOnly_Key1";
const ADMIN = fileURLToPath(new URL("../../../backend/dev/admin", import.meta.url));
const run = promisify(execFile);

async function admin(...args: string[]): Promise<string> {
  const { stdout } = await run(ADMIN, args, { env: process.env });
  return stdout.trim();
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const STEP = 10_000;
const DISK_FULL = "There is not enough space on the disk. (os error 112)";
const NETWORK_DOWN = "TypeError: Failed to fetch";
const REPORTS = new Set<ProcedureName>(["client_increment_usage_daily", "client_insert_usage_log", "client_complete_checklist", "client_log_policy_event"]);
const QUEUES = ["usage_queue.json", "usage_log_queue.json", "checklist_queue.json", "policy_event_queue.json"];

// A small seeded generator, so that every run plays the same day.
function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const never = <T,>() => new Promise<T>(() => undefined);

// An answer as the service would give it on the simulated day: its time is the day's.
function inSimulatedDay(result: ServiceResult): ServiceResult {
  if (result.error !== null) return result;
  const data = result.data as { syncedAt?: unknown } | null;
  if (data === null || typeof data !== "object" || typeof data.syncedAt !== "string") return result;
  return { data: { ...data, syncedAt: new Date().toISOString() }, error: null };
}

interface Stretch {
  from: number;
  to: number;
}

describe.skipIf(!URL_BASE)("a day of use through outages, lost answers, failed writes and restarts", () => {
  const controllers: Controller[] = [];

  afterEach(() => {
    for (const c of controllers.splice(0)) c.dispose();
    vi.useRealTimers();
  });

  it("leaves every minute, sample, completion and event at the service exactly once", { timeout: 240_000 }, async () => {
    const rnd = random(20261215);
    const real = createSupabaseService({ url: URL_BASE, key: KEY });

    // The guardian's side: a PC allowed the whole day with a checklist of three items.
    const email = `guardian-${randomUUID()}@example.com`;
    const guardianId = await admin("create-guardian", email, `pw-${randomUUID()}`);
    const machineId = randomUUID();
    const registered = await real.call("register_pc_client", {
      p_registration_code: await admin("create-code", email),
      p_pc_name: "거실-PC",
      p_machine_id: machineId,
      p_time_zone: null,
    });
    const pcId = (registered.data as { pc_id: string }).pc_id;
    await admin("set-schedule", pcId, "all", "1440", "on", "00:00-23:59");
    const items = [await admin("add-checklist-item", pcId, "숙제"), await admin("add-checklist-item", pcId, "독서"), await admin("add-checklist-item", pcId, "정리")];

    const host = createFakeHost();
    host.machineId = machineId;
    const config: ClientConfig = { pcId, guardianId, pcName: "거실-PC", machineId, registeredAt: new Date().toISOString() };
    host.setFile("config.json", config);

    // The day ends a few minutes before the service's real time: every
    // instant the client sends lies within what the service accepts. The
    // client keeps the service's time from its answers; the stand-in's clock
    // cannot be put back, so its answers give the time of the simulated day.
    const start = Math.floor((Date.now() - 24 * HOUR - 10 * MINUTE) / MINUTE) * MINUTE + 1_000;
    const end = start + 24 * HOUR;
    const at = (offset: number) => start + offset;

    const outages: Stretch[] = [{ from: at(6 * HOUR), to: at(14 * HOUR) }];
    for (let i = 0; i < 14; i++) {
      const from = at(rnd() * 23 * HOUR);
      outages.push({ from, to: from + (2 + rnd() * 43) * MINUTE });
    }
    let calm = false;
    const outageCount = outages.length;
    const offline = () => outages.some((o) => Date.now() >= o.from && Date.now() < o.to);
    const restarts = new Set(Array.from({ length: 10 }, () => Math.floor((rnd() * 24 * HOUR) / STEP)));
    const toggles = new Map(items.map((item) => [Math.floor((rnd() * 23 * HOUR) / STEP), item] as const));
    const events = new Map(Array.from({ length: 8 }, (_, n) => [Math.floor((rnd() * 23 * HOUR) / STEP), n] as const));
    const corruptAfter = at(20 * HOUR);

    // What the client asked the service to record, by request id.
    const minutes = new Map<string, string>();
    const samples = new Map<string, string>();
    const completions = new Map<string, string>();
    const inflight = new Set<Promise<unknown>>();
    const tally = { calls: 0, lostAnswers: 0, failedWrites: 0, restarts: 0, stoppedFlows: 0 };

    host.failWhen((command, args) => {
      if (command !== "write_app_json" || !QUEUES.includes(String(args.file)) || rnd() >= 0.04) return null;
      tally.failedWrites++;
      return DISK_FULL;
    });

    // One run of the client: its host and service go silent for good when it is killed.
    function incarnation() {
      let dead = false;
      const deadHost: Host = {
        invoke: <K extends HostCommand>(command: K, ...args: InvokeArgs<K>) =>
          dead ? never<CommandResult<K>>() : host.invoke(command, ...args),
        listen: (event, handler) => host.listen(event, handler),
      };
      const service: Service = {
        async call(name, params) {
          if (dead) return never<ServiceResult>();
          const id = (params as { p_request_id?: string }).p_request_id;
          if (id && name === "client_increment_usage_daily") minutes.set(id, (params as { p_usage_date: string }).p_usage_date);
          if (id && name === "client_insert_usage_log") samples.set(id, (params as { p_logged_at: string }).p_logged_at);
          if (id && name === "client_complete_checklist") completions.set(id, (params as { p_checklist_item_id: string }).p_checklist_item_id);
          // Polls past the first of each minute fail quietly; they are not what this test counts.
          if (name === "client_poll" && Date.now() % MINUTE >= STEP) return { data: null, error: { message: NETWORK_DOWN } };
          if (offline()) return { data: null, error: { message: NETWORK_DOWN } };
          tally.calls++;
          const pending = real.call(name, params);
          inflight.add(pending);
          const result = await pending.finally(() => inflight.delete(pending));
          if (dead) return never<ServiceResult>();
          if (REPORTS.has(name) && result.error === null && !calm && rnd() < 0.05) {
            tally.lostAnswers++;
            return { data: null, error: { message: NETWORK_DOWN } };
          }
          return inSimulatedDay(result);
        },
        signIn: () => real.signIn("", "", ""),
      };
      const controller = createController({
        host: deadHost,
        service: () => service,
        onFlowStopped: () => void tally.stoppedFlows++,
      });
      controllers.push(controller);
      return {
        controller,
        kill() {
          dead = true;
          controller.dispose();
        },
      };
    }

    async function settle(): Promise<void> {
      await vi.advanceTimersByTimeAsync(0);
      while (inflight.size > 0) {
        await Promise.allSettled([...inflight]);
        await vi.advanceTimersByTimeAsync(0);
      }
    }

    // Monotonic time (performance) moves with the simulated day, as on a real PC.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date", "performance"], now: start });
    let client = incarnation();
    await client.controller.start();
    await settle();

    let corrupted: string | null = null;
    const began = process.hrtime.bigint();
    for (let step = 0; Date.now() < end; step++) {
      if (restarts.has(step)) {
        client.kill();
        tally.restarts++;
        client = incarnation();
        await client.controller.start();
      }
      const item = toggles.get(step);
      if (item) void client.controller.toggleChecklistItem({ id: item }, true);
      const event = events.get(step);
      if (event !== undefined) void client.controller.logPolicyEvent("EXIT_AUTH_FAILED", `Event ${event}.`, { n: event });
      if (corrupted === null && Date.now() >= corruptAfter && host.rawFile("usage_log_queue.json") === "[]") {
        corrupted = '[{"requestId": "0000';
        host.setRawFile("usage_log_queue.json", corrupted);
      }
      await vi.advanceTimersByTimeAsync(STEP);
      await settle();
    }
    // The service is back for good: a few cycles empty the queues.
    outages.length = 0;
    calm = true;
    host.failWhen(null);
    for (let step = 0; step < (3 * MINUTE) / STEP; step++) {
      await vi.advanceTimersByTimeAsync(STEP);
      await settle();
    }
    client.kill();
    const simulatedIn = Number(process.hrtime.bigint() - began) / 1e9;
    vi.useRealTimers();

    // The service's side.
    const dates = [...new Set(minutes.values())].sort();
    const stored = new Map<string, number>(
      (JSON.parse(await admin("usage", pcId, dates[0] as string, dates.at(-1) as string)) as Array<{ usage_date: string; used_minutes: number }>).map((u) => [
        u.usage_date,
        u.used_minutes,
      ]),
    );
    const rows = JSON.parse(await admin("activity", pcId, "1000")) as Array<{ logged_at: string }>;
    const storedEvents = JSON.parse(await admin("events", pcId, "1000")) as Array<{ event_type: string; metadata: { n?: number } }>;
    const eventTypes = new Map<string, number>();
    for (const e of storedEvents) eventTypes.set(e.event_type, (eventTypes.get(e.event_type) ?? 0) + 1);
    const checklists = await Promise.all(
      dates.map(async (d) => JSON.parse(await admin("list-checklist", pcId, d)) as Array<{ id: string; completed: boolean | null }>),
    );

    const counted = new Map<string, number>();
    for (const date of minutes.values()) counted.set(date, (counted.get(date) ?? 0) + 1);
    const minuteRows = dates.map((d) => ({ date: d, counted: counted.get(d) ?? 0, stored: stored.get(d) ?? 0 }));
    const sampleTimes = [...samples.values()].sort();
    const storedTimes = rows.map((r) => r.logged_at).sort();
    const storedCount = new Map<string, number>();
    for (const t of storedTimes) storedCount.set(t, (storedCount.get(t) ?? 0) + 1);
    const duplicateSamples = [...storedCount.values()].reduce((sum, n) => sum + Math.max(0, n - 1), 0);
    const lostSamples = sampleTimes.filter((t) => !storedCount.has(t)).length;
    const proofEvents = storedEvents.filter((e) => e.event_type === "EXIT_AUTH_FAILED").map((e) => e.metadata.n);
    const loggedEvents = host.logs.filter((l) => /^Event \d+\.$/.test(String(l.message))).map((l) => (l.metadata as { n: number }).n);
    const doneItems = new Set(checklists.flat().filter((i) => i.completed === true).map((i) => i.id));

    const minutesCounted = minuteRows.reduce((s, r) => s + r.counted, 0);
    const minutesStored = minuteRows.reduce((s, r) => s + r.stored, 0);
    console.log(
      [
        `offline day: ${simulatedIn.toFixed(1)} s for 24 simulated hours; ${tally.calls} service calls, ` +
          `${tally.lostAnswers} answers lost after commit, ${tally.failedWrites} failed queue writes, ${tally.restarts} restarts, ` +
          `${outageCount} outages (one of 8 h)`,
        ...minuteRows.map((r) => `  minutes ${r.date}: counted ${r.counted}, stored ${r.stored}`),
        `  minutes: counted ${minutesCounted}, stored ${minutesStored}, duplicates ${Math.max(0, minutesStored - minutesCounted)}, lost ${Math.max(0, minutesCounted - minutesStored)}`,
        `  activity samples: sent ${sampleTimes.length}, stored ${storedTimes.length}, duplicates ${duplicateSamples}, lost ${lostSamples}`,
        `  checklist completions: made ${toggles.size} (${completions.size} request ids), stored ${doneItems.size}`,
        `  policy events: made ${events.size}, at the service ${proofEvents.length}, in the local log ${loggedEvents.length}`,
        `  events at the service by type: ${[...eventTypes].map(([t, n]) => `${t} ${n}`).join(", ")}`,
        `  flows stopped by a failed write: ${tally.stoppedFlows}; reports refused and dropped: ${host.logs.filter((l) => l.message === "Report refused by the service; dropped.").length}`,
        `  queues left: ${QUEUES.map((q) => `${q} ${JSON.stringify(host.file(q) ?? [])}`).join(", ")}`,
      ].join("\n"),
    );

    expect(minuteRows.every((r) => r.counted === r.stored)).toBe(true);
    expect(minutesCounted).toBeGreaterThan(1300);
    expect(storedTimes).toEqual(sampleTimes);
    expect(doneItems).toEqual(new Set(items));
    // Each event reached the service exactly once, through its queue when the
    // first try failed; a failed first try is also in the local log, once.
    expect([...proofEvents].sort()).toEqual([...events.values()].sort());
    expect(new Set(loggedEvents).size).toBe(loggedEvents.length);
    expect(loggedEvents.every((n) => proofEvents.includes(n))).toBe(true);
    // A day with a right clock raises no alarm about it; every kill is reported once.
    expect(eventTypes.get("CLOCK_CHANGED") ?? 0).toBe(0);
    expect(eventTypes.get("TIME_ZONE_CHANGED") ?? 0).toBe(0);
    expect(eventTypes.get("CLIENT_ENDED_WITHOUT_APPROVAL")).toBe(tally.restarts);
    for (const q of QUEUES) expect(host.file(q) ?? []).toEqual([]);
    // The damaged file was kept aside, not overwritten, and reported.
    expect(corrupted).not.toBeNull();
    const aside = host.fileNames().filter((f) => f.startsWith("usage_log_queue.json.unreadable-"));
    expect(aside.map((f) => host.rawFile(f))).toEqual([corrupted]);
    expect(eventTypes.get("QUEUE_FILE_SET_ASIDE")).toBe(1);
    expect(tally.lostAnswers).toBeGreaterThan(0);
    expect(tally.failedWrites).toBeGreaterThan(0);
  });
});
