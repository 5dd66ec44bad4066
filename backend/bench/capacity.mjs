// How many online PCs the stand-in carries: CPU per PC-minute of the gateway,
// PostgREST and PostgreSQL under the client's real call mix, read from /proc
// before and after each phase (the load generator's own CPU is not counted).
//
// 10,000 PCs are seeded (once per stand-in); the simulated PCs are drawn from
// them, each call carrying its own PC and, for reports, a fresh request id.
// Three mixes take turns on the same stand-in:
//   before: the control poll every 10 s and, while a request waits, the
//           time-request poll as two calls (get_client_control_state +
//           client_get_time_request), and the heartbeat
//   after:  the combined poll (client_poll) every 10 s and the heartbeat
//   push:   the client on the push: a socket per PC joined to its topic with
//           a heartbeat every 25 s, the combined poll once a minute carrying
//           the heartbeat, and one guardian change per PC and hour, whose
//           push (trigger, notification, the gateway's send) makes the PC
//           poll and synchronise at once
// plus, per PC and minute in all, one state sync, one usage report and an
// activity row every fifth minute. One in ten PCs has a time request
// waiting. Each call type is also measured alone for its own cost, and so
// are a socket heartbeat and a push.
//
// Needs a running stand-in (backend/dev/start); NORVIK_BACKEND_DIR selects it.
// NORVIK_BENCH_SOCKETS (1000) sockets are held open during the push mix.
//
//   node bench/capacity.mjs [SECONDS_PER_MIX=30] [CONCURRENCY=16] [SECONDS_PER_CALL=8]
import { execFileSync } from "node:child_process";
import { createHash, createHmac, randomUUID } from "node:crypto";
import WebSocket from "ws";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const MIX_SECONDS = Number(process.argv[2] ?? 30);
const CONCURRENCY = Number(process.argv[3] ?? 16);
const CALL_SECONDS = Number(process.argv[4] ?? 8);
const SEEDED = 10_000;
const WAITING_SHARE = 0.1;
const SOCKETS = Number(process.env.NORVIK_BENCH_SOCKETS ?? 1000);
const SOCKET_HEARTBEAT_SECONDS = 25;
const PUSHES_PER_PC_HOUR = 1;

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
async function rpc(fn, args, token = KEY) {
  const res = await fetch(`${URL_BASE}/rest/v1/rpc/${fn}`, {
    method: "POST",
    headers: { apikey: KEY, Authorization: `Bearer ${token}`, "Content-Type": "application/json", "Content-Profile": "public" },
    body: JSON.stringify(args),
  });
  const text = await res.text();
  if (res.status >= 300) throw new Error(`${fn}: ${res.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

// The seeded guardian of PC i, signed in: a token as the stand-in's sign-in makes them.
const jwtSecret = readFileSync(join(stateDir, "secrets", "jwt.secret"), "utf8").trim();
const md5Uuid = (text) => createHash("md5").update(text).digest("hex").replace(/^(.{8})(.{4})(.{4})(.{4})(.{12})$/, "$1-$2-$3-$4-$5");
function guardianToken(i) {
  const part = (v) => Buffer.from(JSON.stringify(v)).toString("base64url");
  const now = Math.floor(Date.now() / 1000);
  const body = `${part({ alg: "HS256", typ: "JWT" })}.${part({
    sub: md5Uuid(`bench-guardian-${Math.floor(i / 10)}`), role: "authenticated", aud: "authenticated", iat: now, exp: now + 3600,
  })}`;
  return `${body}.${createHmac("sha256", jwtSecret).update(body).digest("base64url")}`;
}

// --- the push sockets -----------------------------------------------------------
// One socket per PC, joined to the topic its state answer names, as the client keeps it.
async function openSocket(topic) {
  const ws = new WebSocket(`${URL_BASE.replace(/^http/, "ws")}/realtime/v1/websocket?apikey=${KEY}&vsn=1.0.0`);
  const replies = new Map();
  const waiting = [];
  let ref = 0;
  ws.on("message", (data) => {
    const m = JSON.parse(data.toString());
    if (m.event === "phx_reply") replies.get(m.ref)?.(m);
    else if (m.event === "broadcast") waiting.shift()?.(m);
  });
  await new Promise((ok, fail) => {
    ws.once("open", ok);
    ws.once("error", fail);
  });
  const request = (message) =>
    new Promise((ok) => {
      const id = String(++ref);
      replies.set(id, (m) => {
        replies.delete(id);
        ok(m);
      });
      ws.send(JSON.stringify({ payload: {}, ...message, ref: id }));
    });
  const joined = await request({ topic: `realtime:${topic}`, event: "phx_join", payload: { config: { private: false } } });
  if (joined.payload.status !== "ok") throw new Error(`join refused: ${JSON.stringify(joined)}`);
  return {
    heartbeat: () => request({ topic: "phoenix", event: "heartbeat" }),
    nextBroadcast: () =>
      new Promise((ok, fail) => {
        const timer = setTimeout(() => fail(new Error(`no push on ${topic} within 10 s`)), 10_000);
        waiting.push((m) => {
          clearTimeout(timer);
          ok(m);
        });
      }),
    close: () => ws.close(),
  };
}

async function openSockets(topics) {
  const sockets = [];
  for (let at = 0; at < topics.length; at += 100) {
    sockets.push(...(await Promise.all(topics.slice(at, at + 100).map(openSocket))));
  }
  return sockets;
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
    case "client_poll (heartbeat)":
      return ["client_poll", { ...d, p_device_time: new Date().toISOString(), p_heartbeat: true }];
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

// The push client's PC-minute: the poll with the heartbeat, the state, the
// usage, the activity row; its socket's heartbeats; now and then a guardian's
// change and the poll and synchronisation its push brings. The sockets'
// heartbeats and the pushes are spread over the PC-minutes as credits.
const credit = { heartbeats: 0, pushes: 0 };
// Each change is a lock until a time no earlier change set, so that every one changes something.
let changes = 0;
const guardianChange = (i) =>
  rpc("guardian_set_forced_lock_until", { p_pc_id: pcIds[i], p_until: new Date(Date.now() + 3_600_000 + ++changes).toISOString() }, guardianToken(i));
function pushMinute(slot, sockets) {
  const i = slot;
  const steps = ["client_poll (heartbeat)", "get_client_state", "client_increment_usage_daily"];
  if (i % 5 === 0) steps.push("client_insert_usage_log");
  const out = steps.map((name) => callsFor(name, i, date));
  credit.heartbeats += 60 / SOCKET_HEARTBEAT_SECONDS;
  for (; credit.heartbeats >= 1; credit.heartbeats -= 1) out.push(async () => (await sockets[i].heartbeat(), 0));
  credit.pushes += PUSHES_PER_PC_HOUR / 60;
  if (credit.pushes >= 1) {
    credit.pushes -= 1;
    out.push(async () => {
      const arrived = sockets[i].nextBroadcast();
      await guardianChange(i);
      await arrived;
      await Promise.all([rpc(...callsFor("client_poll (heartbeat)", i, date)), rpc(...callsFor("get_client_state", i, date))]);
      return 3;
    });
  }
  return out;
}

async function drive(seconds, nextCalls) {
  const before = cpuSeconds();
  const deadline = performance.now() + seconds * 1000;
  let units = 0;
  let calls = 0;
  async function worker() {
    while (performance.now() < deadline) {
      for (const step of nextCalls()) {
        if (typeof step === "function") {
          // Read after the await: other workers add to the count meanwhile.
          const made = await step();
          calls += made;
        } else {
          await rpc(...step);
          calls++;
        }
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
// The PCs with a socket get their topics from their own state answers.
const socketTopics = [];
for (let i = 0; i < SOCKETS; i++) socketTopics.push((await rpc(...callsFor("get_client_state", i, date))).pushTopic);
if (socketTopics.some((t) => typeof t !== "string")) throw new Error("the stand-in hands out no push topics");
let socketCursor = 0;
const nextSocketPc = () => (socketCursor = (socketCursor + 1) % SOCKETS);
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
  "client_poll (heartbeat)",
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

// A socket's heartbeat, and a push: the guardian's write, the trigger's send
// and the gateway's delivery (the poll it brings is a call above).
{
  const sockets = await openSockets(socketTopics.slice(0, CONCURRENCY));
  const beats = await drive(CALL_SECONDS, () => [async () => (await sockets[nextSocketPc() % CONCURRENCY].heartbeat(), 1)]);
  const each = Object.fromEntries(Object.entries(beats.used).map(([k, v]) => [k, v / beats.calls]));
  perCall["socket heartbeat"] = each;
  console.log(`  ${"socket heartbeat".padEnd(32)} ${ms(each.gateway)}   ${ms(each.postgrest)}  ${ms(each.postgres)}  ${ms(each.gateway + each.postgrest + each.postgres)}   (${beats.calls} heartbeats)`);
  let k = 0;
  const pushes = await drive(CALL_SECONDS, () => [
    async () => {
      const slot = k++ % CONCURRENCY;
      const arrived = sockets[slot].nextBroadcast();
      await guardianChange(slot);
      await arrived;
      return 1;
    },
  ]);
  const per = Object.fromEntries(Object.entries(pushes.used).map(([key, v]) => [key, v / pushes.calls]));
  perCall["guardian change + push"] = per;
  console.log(`  ${"guardian change + push".padEnd(32)} ${ms(per.gateway)}   ${ms(per.postgrest)}  ${ms(per.postgres)}  ${ms(per.gateway + per.postgrest + per.postgres)}   (${pushes.calls} pushes)`);
  sockets.forEach((socket) => socket.close());
}

console.log("\nper PC-minute (ms of CPU)         calls  gateway  postgrest  postgres    total   PCs per 2 cores at 70 %");
const MIXES = [
  ["before (two polls)", false],
  ["after (combined poll)", true],
  ["push (60 s poll as heartbeat)", "push"],
];
// Before and after take turns in two rounds, so that a change of the
// machine's load during the run falls on both.
const totals = MIXES.map(() => ({ units: 0, calls: 0, used: { gateway: 0, postgrest: 0, postgres: 0 } }));
for (let round = 0; round < 2; round++) {
  for (const [m, [, combined]] of MIXES.entries()) {
    // The sockets are opened before the phase and closed after it: a socket's
    // opening is once per PC start, not per minute.
    const sockets = combined === "push" ? await openSockets(socketTopics) : null;
    const r = await drive(MIX_SECONDS / 2, () => {
      if (sockets) return pushMinute(nextSocketPc(), sockets);
      const i = nextPc();
      return pcMinute(i, combined).map((name) => callsFor(name, i, date));
    });
    sockets?.forEach((socket) => socket.close());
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
const [b, a, p] = Object.values(results);
console.log(`\nafter / before: ${(a / b).toFixed(2)}x the PCs per 2 cores; push / after: ${(p / a).toFixed(2)}x`);
