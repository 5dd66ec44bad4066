// The other side of the console: the stand-in's admin command for the
// guardian accounts, and the device procedures as a registered PC calls them.
import { execFileSync } from "node:child_process";
import path from "node:path";
import { REPO_DIR, type Backend } from "./paths";

export function admin(backend: Backend, ...args: string[]): string {
  return execFileSync(path.join(REPO_DIR, "backend", "dev", "admin"), args, {
    env: { ...process.env, NORVIK_BACKEND_DIR: backend.stateDir },
    encoding: "utf8",
    stdio: ["ignore", "pipe", "inherit"],
  }).trim();
}

export async function rpc<T = unknown>(backend: Backend, fn: string, args: Record<string, unknown>): Promise<T> {
  const res = await fetch(`${backend.url}/rest/v1/rpc/${fn}`, {
    method: "POST",
    headers: {
      apikey: backend.key,
      Authorization: `Bearer ${backend.key}`,
      "Content-Type": "application/json",
      "Content-Profile": "public",
    },
    body: JSON.stringify(args),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`${fn} answered ${res.status}: ${text}`);
  return (text ? JSON.parse(text) : null) as T;
}

const pad = (n: number) => String(n).padStart(2, "0");
export const todayKey = (d = new Date()) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

/** A guardian's access token, as the console holds it after signing in. */
export async function guardianToken(backend: Backend, email: string, password: string): Promise<string> {
  const res = await fetch(`${backend.url}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: backend.key, Authorization: `Bearer ${backend.key}`, "Content-Type": "application/json" },
    body: JSON.stringify({ email, password }),
  });
  const body = (await res.json()) as { access_token?: string };
  if (!res.ok || !body.access_token) throw new Error(`sign-in answered ${res.status}`);
  return body.access_token;
}

/** A guardian procedure called with the guardian's token. */
export async function guardianRpc<T = unknown>(backend: Backend, token: string, fn: string, args: Record<string, unknown>): Promise<T> {
  const res = await fetch(`${backend.url}/rest/v1/rpc/${fn}`, {
    method: "POST",
    headers: { apikey: backend.key, Authorization: `Bearer ${token}`, "Content-Type": "application/json", "Content-Profile": "public" },
    body: JSON.stringify(args),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`${fn} answered ${res.status}: ${text}`);
  return (text ? JSON.parse(text) : null) as T;
}

/**
 * A fixed-offset zone in which the service's clock now reads between 12:00
 * and 13:00, so windows around noon hold for the whole run on any day.
 */
export interface NoonZone {
  zone: string;
  /** The PC's calendar day in that zone, YYYY-MM-DD. */
  day: string;
  weekday: number;
}

export function noonZone(serviceNow: Date): NoonZone {
  const offset = (((12 - serviceNow.getUTCHours()) % 24) + 24 + 12) % 24 - 12; // -12..11
  const zone = offset === 0 ? "Etc/GMT" : `Etc/GMT${offset > 0 ? "-" : "+"}${Math.abs(offset)}`;
  const wall = new Date(serviceNow.getTime() + offset * 3_600_000);
  return { zone, day: wall.toISOString().slice(0, 10), weekday: wall.getUTCDay() };
}
