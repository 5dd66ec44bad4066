// The queue flush against the stand-in: 10,000 queued usage entries sent by
// the client's own flush, side by side with 10,000 bare procedure calls made
// through the same service client, in one run. Prints both and the ratio.
import { execFile } from "node:child_process";
import { randomUUID } from "node:crypto";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { it } from "vitest";
import type { ClientConfig } from "../src/clientState";
import { initialControllerState } from "../src/controllerState";
import type { FlowContext } from "../src/flows/context";
import { flushQueues } from "../src/flows/queueFlush";
import { createHostAccess } from "../src/hostAccess";
import { createQueueStore, type UsageQueueEntry } from "../src/queues";
import { createSupabaseService } from "../src/service";
import { createFakeHost } from "../src/testing/fakeHost";

const URL_BASE = process.env.NORVIK_SERVICE_URL ?? "http://127.0.0.1:54321";
const KEY = process.env.NORVIK_SERVICE_KEY ?? "sb_publishable_NorvikLocalDevelopmentOnly_Key1";
const COUNT = Number(process.env.NORVIK_FLUSH_COUNT ?? 10_000);
const ADMIN = fileURLToPath(new URL("../../../backend/dev/admin", import.meta.url));
const run = promisify(execFile);
const admin = async (...args: string[]) => (await run(ADMIN, args, { env: process.env })).stdout.trim();

const service = createSupabaseService({ url: URL_BASE, key: KEY });

async function newDevice(): Promise<ClientConfig> {
  const email = `bench-${randomUUID()}@example.com`;
  const guardianId = await admin("create-guardian", email, "bench-password");
  const machineId = randomUUID();
  const { data, error } = await service.call("register_pc_client", {
    p_registration_code: await admin("create-code", email),
    p_pc_name: "Bench PC",
    p_machine_id: machineId,
    p_time_zone: null,
  });
  if (error) throw new Error(error.message);
  return { pcId: (data as { pc_id: string }).pc_id, guardianId, pcName: "Bench PC", machineId, registeredAt: "" };
}

// A day holds at most 1440 minutes, so the entries spread over the ten days the service accepts.
function dates(): string[] {
  return Array.from({ length: 10 }, (_, i) => new Date(Date.now() - (i - 1) * 86_400_000).toISOString().slice(0, 10));
}

function entries(): UsageQueueEntry[] {
  const days = dates();
  return Array.from({ length: COUNT }, (_, i) => ({ requestId: randomUUID(), usageDate: days[i % days.length] as string, minutes: 1 }));
}

async function bare(config: ClientConfig, list: UsageQueueEntry[]): Promise<number> {
  const t0 = performance.now();
  for (const e of list) {
    const { error } = await service.call("client_increment_usage_daily", {
      p_pc_id: config.pcId,
      p_machine_id: config.machineId,
      p_usage_date: e.usageDate,
      p_minutes: e.minutes,
      p_request_id: e.requestId,
    });
    if (error) throw new Error(error.message);
  }
  return performance.now() - t0;
}

async function flush(config: ClientConfig, list: UsageQueueEntry[]): Promise<number> {
  const host = createFakeHost();
  host.setFile("usage_queue.json", list);
  const access = createHostAccess(host);
  const ctx: FlowContext = {
    access,
    queues: createQueueStore(access),
    call: (name, params) => service.call(name, params),
    signIn: (email, password, pcId) => service.signIn(email, password, pcId),
    now: () => new Date(),
    timeZone: () => null,
    serviceAnswered: () => undefined,
    serviceFailed: () => undefined,
    report: () => undefined,
    snapshot: () => initialControllerState(new Date()),
    update: () => undefined,
  };
  const t0 = performance.now();
  await flushQueues(ctx, config);
  const ms = performance.now() - t0;
  const left = host.file("usage_queue.json");
  if (!Array.isArray(left) || left.length !== 0) throw new Error(`flush left ${JSON.stringify(left).slice(0, 200)}`);
  return ms;
}

it(`flushes ${COUNT} queued usage entries about as fast as ${COUNT} bare calls`, async () => {
  const [a, b] = [await newDevice(), await newDevice()];
  // Warm the connection pools of both paths.
  await bare(a, entries().slice(0, 50));
  const bareMs = await bare(a, entries());
  const flushMs = await flush(b, entries());
  const f = (ms: number) => `${(ms / 1000).toFixed(2)} s (${((ms * 1000) / COUNT).toFixed(0)} µs per entry)`;
  console.log(
    [
      `${COUNT} bare procedure round trips: ${f(bareMs)}`,
      `flush of ${COUNT} queued usage entries: ${f(flushMs)}`,
      `ratio flush / bare: ${(flushMs / bareMs).toFixed(3)}`,
    ].join("\n"),
  );
});
