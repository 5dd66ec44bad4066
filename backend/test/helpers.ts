// Access to the stand-in under test: its REST and sign-in interface through
// the gateway, the admin command line, and plain SQL for the few states that
// no procedure makes (such as an expired code).
import { execFile } from "node:child_process";
import { request as httpRequest } from "node:http";
import { randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const run = promisify(execFile);

export const BASE_URL = process.env.NORVIK_TEST_URL ?? "http://127.0.0.1:54321";
export const KEY = process.env.NORVIK_TEST_KEY ?? "sb_publishable_NorvikLocalDevelopmentOnly_Key1";
const BACKEND_DIR = fileURLToPath(new URL("..", import.meta.url));
export const STATE_DIR = process.env.NORVIK_BACKEND_DIR ?? join(BACKEND_DIR, ".state");

export interface RpcResult {
  status: number;
  body: any;
  headers: Headers;
}

export async function rpc(fn: string, args: unknown, init: { token?: string; headers?: Record<string, string> } = {}): Promise<RpcResult> {
  const res = await fetch(`${BASE_URL}/rest/v1/rpc/${fn}`, {
    method: "POST",
    headers: {
      apikey: KEY,
      Authorization: `Bearer ${init.token ?? KEY}`,
      "Content-Type": "application/json",
      "Content-Profile": "public",
      ...init.headers,
    },
    body: typeof args === "string" ? args : JSON.stringify(args),
  });
  const text = await res.text();
  let body: any = null;
  if (text) {
    try {
      body = JSON.parse(text);
    } catch {
      body = text;
    }
  }
  return { status: res.status, body, headers: res.headers };
}

export async function signIn(email: string, password: string, versioned = true): Promise<RpcResult> {
  const res = await fetch(`${BASE_URL}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: {
      apikey: KEY,
      Authorization: `Bearer ${KEY}`,
      "Content-Type": "application/json",
      ...(versioned ? { "X-Supabase-Api-Version": "2024-01-01" } : {}),
    },
    body: JSON.stringify({ email, password }),
  });
  return { status: res.status, body: await res.json(), headers: res.headers };
}

export async function admin(...args: string[]): Promise<string> {
  const { stdout } = await run(join(BACKEND_DIR, "dev", "admin"), args, {
    env: { ...process.env, NORVIK_BACKEND_DIR: STATE_DIR },
  });
  return stdout.trim();
}

// Runs one statement as the cluster's superuser; values go in as psql
// variables (:'name'), never spliced into the text.
export async function sql(statement: string, vars: Record<string, string> = {}): Promise<string> {
  const instance = Object.fromEntries(
    readFileSync(join(STATE_DIR, "instance.env"), "utf8")
      .split("\n")
      .filter((l) => l.includes("="))
      .map((l) => l.split("=", 2) as [string, string]),
  );
  const args = ["-X", "-q", "-At", "-v", "ON_ERROR_STOP=1"];
  for (const [name, value] of Object.entries(vars)) args.push("-v", `${name}=${value}`);
  const child = execFile("psql", args, {
    env: {
      ...process.env,
      PGHOST: "127.0.0.1",
      PGPORT: instance.PG_PORT,
      PGUSER: "supabase_admin",
      PGDATABASE: "postgres",
      PGPASSWORD: readFileSync(join(STATE_DIR, "secrets", "supabase_admin.pw"), "utf8").trim(),
    },
  });
  let out = "";
  let err = "";
  child.stdout!.on("data", (d) => (out += d));
  child.stderr!.on("data", (d) => (err += d));
  child.stdin!.end(statement);
  const code = await new Promise<number>((ok) => child.on("close", ok));
  if (code !== 0) throw new Error(`psql failed: ${err}`);
  return out.trim();
}

// The service decides the day, so tests take their dates from its clock, never from the
// machine's calendar: the setup reads it before each test and the offset carries it forward.
let serviceOffsetMs = 0;
export const SERVICE_CLOCK_QUERY = "select (extract(epoch from pg_catalog.now()) * 1000)::bigint";
export function setServiceClock(serviceMs: string | number): void {
  const at = Number(serviceMs);
  if (!Number.isFinite(at)) throw new Error(`the service's clock answered ${serviceMs}`);
  serviceOffsetMs = at - Date.now();
}
export const serviceNow = () => new Date(Date.now() + serviceOffsetMs);

/** The service's date key (UTC) `days` days from its today (0: today). */
export const dayKey = (days: number) => {
  const d = serviceNow();
  d.setUTCDate(d.getUTCDate() + days);
  return d.toISOString().slice(0, 10);
};
/** The weekday (0: Sunday) of a date key. */
export const weekdayOf = (key: string) => new Date(`${key}T00:00:00Z`).getUTCDay();
/** An instant `minutes` minutes before the service's now, on a whole second. */
export const serviceInstant = (minutesAgo: number) =>
  new Date(Math.floor((serviceNow().getTime() - minutesAgo * 60_000) / 1000) * 1000);
export const today = () => dayKey(0);
export const tomorrow = () => dayKey(1);

export interface Device {
  email: string;
  password: string;
  guardianId: string;
  pcId: string;
  machineId: string;
}

export async function newGuardian(): Promise<{ email: string; password: string; guardianId: string }> {
  const email = `guardian-${randomUUID()}@example.com`;
  const password = `pw-${randomUUID()}`;
  const guardianId = await admin("create-guardian", email, password);
  return { email, password, guardianId };
}

// A guardian with one registered PC, made the way the client does it.
export async function newDevice(pcName = "Kid PC"): Promise<Device> {
  const guardian = await newGuardian();
  const code = await admin("create-code", guardian.email);
  const machineId = randomUUID();
  const res = await rpc("register_pc_client", {
    p_registration_code: code,
    p_pc_name: pcName,
    p_machine_id: machineId,
  });
  if (res.status !== 200 || res.body?.success !== true) {
    throw new Error(`registration failed: ${res.status} ${JSON.stringify(res.body)}`);
  }
  return { ...guardian, pcId: res.body.pc_id, machineId };
}

export const deviceArgs = (d: Device) => ({ p_pc_id: d.pcId, p_machine_id: d.machineId });

/**
 * A procedure call from another loopback address (the gateway records the
 * caller's address from the connection, as the platform's proxy does).
 */
export function rpcFrom(address: string, fn: string, args: unknown): Promise<RpcResult> {
  const url = new URL(`${BASE_URL}/rest/v1/rpc/${fn}`);
  const body = Buffer.from(JSON.stringify(args));
  return new Promise((resolve, reject) => {
    const req = httpRequest(
      {
        host: url.hostname,
        port: url.port,
        path: url.pathname,
        method: "POST",
        localAddress: address,
        agent: false,
        headers: {
          apikey: KEY,
          Authorization: `Bearer ${KEY}`,
          "Content-Type": "application/json",
          "Content-Profile": "public",
          "Content-Length": body.length,
        },
      },
      (res) => {
        const chunks: Buffer[] = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () => {
          const text = Buffer.concat(chunks).toString("utf8");
          const headers = new Headers();
          for (const [k, v] of Object.entries(res.headers)) if (typeof v === "string") headers.set(k, v);
          resolve({ status: res.statusCode ?? 0, body: text ? JSON.parse(text) : null, headers });
        });
        res.on("error", reject);
      },
    );
    req.on("error", reject);
    req.end(body);
  });
}

/** The service's own date in a zone, with n days added, as YYYY-MM-DD. */
export async function serviceDate(zone: string, days = 0): Promise<string> {
  return sql(`select to_char((now() at time zone :'zone')::date + :'days'::int, 'YYYY-MM-DD')`, { zone, days: String(days) });
}

/**
 * A fixed-offset zone whose local hour is `hour` at the service's present
 * time (Etc/GMT-N is N hours east of UTC); offsets run from -12 to +14, so
 * every hour of the day has one.
 */
export async function zoneAtLocalHour(hour: number): Promise<string> {
  const utcHour = Number(await sql("select extract(hour from now() at time zone 'UTC')::int"));
  let offset = (((hour - utcHour) % 24) + 24) % 24;
  if (offset > 14) offset -= 24;
  return offset === 0 ? "Etc/GMT" : offset > 0 ? `Etc/GMT-${offset}` : `Etc/GMT+${-offset}`;
}
