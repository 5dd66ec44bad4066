// The guardian's side of the local stand-in, through its admin command.
import { execFileSync } from "node:child_process";
import path from "node:path";
import { REPO_DIR } from "./paths";

export function admin(stateDir: string, ...args: string[]): string {
  return execFileSync(path.join(REPO_DIR, "backend", "dev", "admin"), args, {
    env: { ...process.env, NORVIK_BACKEND_DIR: stateDir },
    encoding: "utf8",
    stdio: ["ignore", "pipe", "inherit"],
  }).trim();
}

export function adminJson<T>(stateDir: string, ...args: string[]): T {
  return JSON.parse(admin(stateDir, ...args)) as T;
}
