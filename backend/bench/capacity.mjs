// How many online PCs the stand-in carries: CPU per PC-minute of the gateway,
// PostgREST and PostgreSQL under the client's real call mix, read from /proc
// before and after each phase (the load generator's own CPU is not counted).
//
// 10,000 PCs are seeded (once per stand-in); the simulated PCs are drawn from
// them, each call carrying its own PC and, for reports, a fresh request id.
// Two mixes run one after the other on the same stand-in:
//   before: the control poll and, while a request waits, the time-request poll
//           as two calls (get_client_control_state + client_get_time_request)
//   after:  the combined poll (client_poll)
// plus, per PC and minute in both, one heartbeat, one state sync, one usage
// report and an activity row every fifth minute. One in ten PCs has a time
// request waiting. Each call type is also measured alone for its own cost.
//
// Needs a running stand-in (backend/dev/start); NORVIK_BACKEND_DIR selects it.
//
//   node bench/capacity.mjs [SECONDS_PER_MIX=30] [CONCURRENCY=16] [SECONDS_PER_CALL=8]
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const MIX_SECONDS = Number(process.argv[2] ?? 30);
const CONCURRENCY = Number(process.argv[3] ?? 16);
const CALL_SECONDS = Number(process.argv[4] ?? 8);
const SEEDED = 10_000;
const WAITING_SHARE = 0.1;

const backend = fileURLToPath(new URL("..", import.meta.url));
const stateDir = process.env.NORVIK_BACKEND_DIR ?? join(backend, ".state");
const env = Object.fromEntries(
  readFileSync(join(stateDir, "instance.env"), "utf8")
    .split("\n")
    .filter((l) => l.includes("="))
    .map((l) => l.split("=", 2)),
);
const URL_BASE = `http://127.0.0.1:${env.GW_PORT}`;
const KEY = process.env.NORVIK_SERVICE_KEY ?? "sb_publishable_NorvikLocalDevelopmentOnly_Key1";
const pgHome = readFileSync(join(stateDir, "pg_home"), "utf8").trim();

function sql(statement) {
  return execFileSync("psql", ["-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-c", statement], {
    encoding: "utf8",
    env: {
      ...process.env,
      PGHOST: "127.0.0.1",
      PGPORT: env.PG_PORT,
      PGUSER: "supabase_admin",
      PGDATABASE: "postgres",
      PGPASSWORD: readFileSync(join(stateDir, "secrets", "supabase_admin.pw"), "utf8").trim(),
    },
  }).trim();
}

// --- seeding ----------------------------------------------------------------
// 1,000 families of one guardian with ten PCs each, every PC with a week of rules and windows.
function seed() {
  const have = Number(sql("select count(*) from norvik.pcs where name like 'bench-pc-%'"));
  if (have >= SEEDED) return;
  console.log(`seeding ${SEEDED} PCs`);
  sql(`
    insert into auth.users (id, email, encrypted_password)
    select md5('bench-guardian-' || g)::uuid, 'bench-guardian-' || g || '@bench.invalid', 'x'
      from generate_series(0, ${SEEDED / 10 - 1}) g
    on conflict do nothing;
    insert into norvik.guardians (user_id, time_zone)
    select md5('bench-guardian-' || g)::uuid, 'Asia/Seoul' from generate_series(0, ${SEEDED / 10 - 1}) g
    on conflict (user_id) do update set time_zone = excluded.time_zone;
    insert into norvik.families (id, created_by)
    select md5('bench-family-' || g)::uuid, md5('bench-guardian-' || g)::uuid from generate_series(0, ${SEEDED / 10 - 1}) g
    on conflict do nothing;
    insert into norvik.family_members (family_id, guardian_id)
    select md5('bench-family-' || g)::uuid, md5('bench-guardian-' || g)::uuid from generate_series(0, ${SEEDED / 10 - 1}) g
    on conflict do nothing;
    insert into norvik.pcs (id, family_id, name, machine_id_hash)
    select md5('bench-pc-' || i)::uuid, md5('bench-family-' || (i / 10))::uuid, 'bench-pc-' || i,
           sha256(convert_to('bench-machine-' || i, 'UTF8'))
      from generate_series(0, ${SEEDED - 1}) i
    on conflict do nothing;
    insert into norvik.pc_controls (pc_id)
    select md5('bench-pc-' || i)::uuid from generate_series(0, ${SEEDED - 1}) i on conflict do nothing;
    insert into norvik.schedules (pc_id, weekday, enabled, daily_limit_minutes)
    select md5('bench-pc-' || i)::uuid, d, true, 120
      from generate_series(0, ${SEEDED - 1}) i, generate_series(0, 6) d on conflict do nothing;
    insert into norvik.schedule_windows (schedule_id, start_time, end_time)
    select s.id, w.s, w.e from norvik.schedules s
      join norvik.pcs p on p.id = s.pc_id and p.name like 'bench-pc-%',
      (values (time '09:00', time '12:00'), (time '13:00', time '21:00')) w(s, e)
     where not exists (select 1 from norvik.schedule_windows x where x.schedule_id = s.id);
    insert into norvik.checklist_items (pc_id, title)
    select md5('bench-pc-' || i)::uuid, t from generate_series(0, ${SEEDED - 1}) i, unnest(array['숙제', '양치하기']) t;
    `);
  sql("vacuum analyze");
}

// --- CPU of the three parts -------------------------------------------------
const TICKS = 100; // USER_HZ on Linux
function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
    // utime stime cutime cstime are fields 14..17 (1-based) of the whole line.
    return { ppid: Number(fields[1]), own: Number(fields[11]) + Number(fields[12]), children: Number(fields[13]) + Number(fields[14]) };
  } catch {
    return null;
  }
}
const pidOf = (file) => Number(readFileSync(file, "utf8").split("\n")[0]);
const gatewayPid = pidOf(join(stateDir, "run", "gateway.pid"));
const postgrestPid = pidOf(join(stateDir, "run", "postgrest.pid"));
const postmasterPid = pidOf(join(pgHome, "pg", "postmaster.pid"));

// PostgreSQL's share is that of PostgREST's connections (its pool keeps
// them open): background work such as autovacuum after the seeding is not
// the calls' cost.
function isApiBackend(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("authenticator");
  } catch {
    return false;
  }
}

function cpuSeconds() {
  let postgres = 0;
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const s = stat(name);
    if (s && s.ppid === postmasterPid && isApiBackend(name)) postgres += s.own;
  }
  const own = (pid) => {
    const s = stat(pid);
    return s.own + s.children;
  };
  return { gateway: own(gatewayPid) / TICKS, postgrest: own(postgrestPid) / TICKS, postgres: postgres / TICKS };
}

// --- calls ------------------------------------------------------------------
async function rpc(fn, args) {
  const res = await fetch(`${URL_BASE}/rest/v1/rpc/${fn}`, {
    method: "POST",
    headers: { apikey: KEY, Authorization: `Bearer ${KEY}`, "Content-Type": "application/json", "Content-Profile": "public" },
    body: JSON.stringify(args),
  });
  const text = await res.text();
  if (res.status >= 300) throw new Error(`${fn}: ${res.status} ${text}`);
}

let pcIds = [];
const device = (i) => ({ p_pc_id: pcIds[i], p_machine_id: `bench-machine-${i}` });
const today = () => sql("select to_char((now() at time zone 'Asia/Seoul')::date, 'YYYY-MM-DD')");

function callsFor(name, i, date) {
  const d = device(i);
  switch (name) {
    case "get_client_control_state":
    case "client_get_time_request":
    case "client_heartbeat":
      return [name, d];
    case "client_poll":
      return [name, { ...d, p_device_time: new Date().toISOString() }];
    case "get_client_state":
      return [name, { ...d, p_target_date: date }];
    case "client_increment_usage_daily":
      return [name, { ...d, p_usage_date: date, p_minutes: 1, p_request_id: randomUUID() }];
    case "client_insert_usage_log": {
      const at = new Date(Date.now() - 60_000).toISOString();
      return [name, { ...d, p_logged_at: at, p_logged_minute: at, p_process_name: "game.exe", p_window_title: "Game - level 3", p_request_id: randomUUID() }];
    }
    default:
      throw new Error(name);
  }
}

// One PC-minute of the client's calls, as a list of procedure names.
function pcMinute(i, combined) {
  const calls = [];
  const waiting = i % Math.round(1 / WAITING_SHARE) === 0;
  for (let k = 0; k < 6; k++) {
    if (combined) calls.push("client_poll");
    else {
      calls.push("get_client_control_state");
      if (waiting) calls.push("client_get_time_request");
    }
  }
  calls.push("client_heartbeat", "get_client_state", "client_increment_usage_daily");
  if (i % 5 === 0) calls.push("client_insert_usage_log");
  return calls;
}

async function drive(seconds, nextCalls) {
  const before = cpuSeconds();
  const deadline = performance.now() + seconds * 1000;
  let units = 0;
  let calls = 0;
  async function worker() {
    while (performance.now() < deadline) {
      for (const [name, args] of nextCalls()) {
        await rpc(name, args);
        calls++;
      }
      units++;
    }
  }
  await Promise.all(Array.from({ length: CONCURRENCY }, worker));
  const after = cpuSeconds();
  const used = Object.fromEntries(Object.keys(after).map((k) => [k, after[k] - before[k]]));
  return { units, calls, used };
}

const ms = (s) => (s * 1000).toFixed(2).padStart(7);

seed();
pcIds = sql(`select string_agg(id::text, ',' order by (substr(name, 10))::int) from norvik.pcs where name like 'bench-pc-%'`).split(",");
// Open requests for the PCs that wait on one.
sql(`insert into norvik.time_requests (id, pc_id, request_date, requested_minutes)
     select gen_random_uuid(), p.id, (now() at time zone 'Asia/Seoul')::date, 30
       from norvik.pcs p where p.name like 'bench-pc-%' and (substr(p.name, 10))::int % ${Math.round(1 / WAITING_SHARE)} = 0
     on conflict do nothing`);
const date = today();
let cursor = 0;
const nextPc = () => (cursor = (cursor + 7919) % SEEDED);

console.log(`stand-in ${URL_BASE}; ${SEEDED} PCs seeded; ${CONCURRENCY} callers; CPU from /proc (gateway, PostgREST, PostgreSQL)`);
// The gateway's and PostgREST's code paths warm up first (JIT, pools, caches).
await drive(Math.max(5, MIX_SECONDS / 2), () => {
  const i = nextPc();
  return pcMinute(i, i % 2 === 0).map((name) => callsFor(name, i, date));
});
console.log("\nper call (ms of CPU per call)       gateway  postgrest  postgres    total");
const perCall = {};
for (const name of [
  "get_client_control_state",
  "client_get_time_request",
  "client_poll",
  "client_heartbeat",
  "get_client_state",
  "client_increment_usage_daily",
  "client_insert_usage_log",
]) {
  for (let w = 0; w < 50; w++) await rpc(...callsFor(name, nextPc(), date));
  const r = await drive(CALL_SECONDS, () => [callsFor(name, nextPc(), date)]);
  const each = Object.fromEntries(Object.entries(r.used).map(([k, v]) => [k, v / r.calls]));
  perCall[name] = each;
  const total = each.gateway + each.postgrest + each.postgres;
  console.log(`  ${name.padEnd(32)} ${ms(each.gateway)}   ${ms(each.postgrest)}  ${ms(each.postgres)}  ${ms(total)}   (${r.calls} calls)`);
}

console.log("\nper PC-minute (ms of CPU)         calls  gateway  postgrest  postgres    total   PCs per 2 cores at 70 %");
const MIXES = [
  ["before (two polls)", false],
  ["after (combined poll)", true],
];
// Before and after take turns in two rounds, so that a change of the
// machine's load during the run falls on both.
const totals = MIXES.map(() => ({ units: 0, calls: 0, used: { gateway: 0, postgrest: 0, postgres: 0 } }));
for (let round = 0; round < 2; round++) {
  for (const [m, [, combined]] of MIXES.entries()) {
    const r = await drive(MIX_SECONDS / 2, () => {
      const i = nextPc();
      return pcMinute(i, combined).map((name) => callsFor(name, i, date));
    });
    totals[m].units += r.units;
    totals[m].calls += r.calls;
    for (const k of Object.keys(r.used)) totals[m].used[k] += r.used[k];
  }
}
const results = {};
for (const [m, [label]] of MIXES.entries()) {
  const r = totals[m];
  const each = Object.fromEntries(Object.entries(r.used).map(([k, v]) => [k, v / r.units]));
  const total = each.gateway + each.postgrest + each.postgres;
  const pcsPer2Cores = (2 * 0.7 * 60) / total;
  results[label] = pcsPer2Cores;
  console.log(
    `  ${label.padEnd(30)} ${(r.calls / r.units).toFixed(1).padStart(6)} ${ms(each.gateway)}   ${ms(each.postgrest)}  ${ms(each.postgres)}  ${ms(total)}   ${Math.round(pcsPer2Cores)}`,
  );
}
const [b, a] = Object.values(results);
console.log(`\nafter / before: ${(a / b).toFixed(2)}x the PCs per 2 cores`);
