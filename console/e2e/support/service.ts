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
