// Latency of the two busiest device calls through the gateway on loopback.
// Bounded in count and time: each phase stops at COUNT calls or SECONDS,
// whichever comes first. Needs a running stand-in (backend/dev/start);
// NORVIK_BACKEND_DIR selects it as for the other tools.
//
//   node bench/load.mjs [COUNT=500] [CONCURRENCY=4] [SECONDS=60]
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { fileURLToPath } from "node:url";

const COUNT = Number(process.argv[2] ?? 500);
const CONCURRENCY = Number(process.argv[3] ?? 4);
const SECONDS = Number(process.argv[4] ?? 60);
const URL_BASE = process.env.NORVIK_SERVICE_URL ?? "http://127.0.0.1:54321";
const KEY = process.env.NORVIK_SERVICE_KEY ?? "sb_publishable_NorvikLocalDevelopmentOnly_Key1";
const adminPath = fileURLToPath(new URL("../dev/admin", import.meta.url));
const admin = (...args) => execFileSync(adminPath, args, { encoding: "utf8" }).trim();

async function rpc(fn, args) {
  const res = await fetch(`${URL_BASE}/rest/v1/rpc/${fn}`, {
    method: "POST",
    headers: { apikey: KEY, Authorization: `Bearer ${KEY}`, "Content-Type": "application/json", "Content-Profile": "public" },
    body: JSON.stringify(args),
  });
  const text = await res.text();
  if (res.status >= 300) throw new Error(`${fn}: ${res.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

// A guardian's world of typical size: a week of rules, a bonus, a checklist.
const email = `bench-${randomUUID()}@example.com`;
admin("create-guardian", email, "bench-password");
const machineId = randomUUID();
const reg = await rpc("register_pc_client", {
  p_registration_code: admin("create-code", email),
  p_pc_name: "Bench PC",
  p_machine_id: machineId,
});
const pc = reg.pc_id;
admin("set-schedule", pc, "all", "120", "09:00-12:00", "13:00-21:00");
admin("add-bonus", pc, "30");
for (const title of ["숙제", "양치하기", "책 읽기"]) admin("add-checklist-item", pc, title);
const date = new Date().toISOString().slice(0, 10);
const device = { p_pc_id: pc, p_machine_id: machineId };

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];

async function phase(name, args) {
  for (let i = 0; i < 20; i++) await rpc(name, args); // warm the pools
  const times = [];
  const deadline = performance.now() + SECONDS * 1000;
  let issued = 0;
  const started = performance.now();
  async function worker() {
    while (issued < COUNT && performance.now() < deadline) {
      issued++;
      const t0 = performance.now();
      await rpc(name, args);
      times.push(performance.now() - t0);
    }
  }
  await Promise.all(Array.from({ length: CONCURRENCY }, worker));
  const elapsed = (performance.now() - started) / 1000;
  times.sort((a, b) => a - b);
  const f = (ms) => ms.toFixed(2).padStart(8);
  console.log(
    `${name.padEnd(30)} n=${String(times.length).padStart(5)}  p50 ${f(percentile(times, 50))} ms  p99 ${f(percentile(times, 99))} ms  ` +
      `max ${f(times[times.length - 1])} ms  ${(times.length / elapsed).toFixed(0)} calls/s`,
  );
}

console.log(`loopback, ${CONCURRENCY} concurrent callers, at most ${COUNT} calls or ${SECONDS} s per procedure`);
await phase("get_client_state", { ...device, p_target_date: date });
await phase("client_increment_usage_daily", { ...device, p_usage_date: date, p_minutes: 1 });
