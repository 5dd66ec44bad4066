import path from "node:path";
import { fileURLToPath } from "node:url";

export const CONSOLE_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const REPO_DIR = path.resolve(CONSOLE_DIR, "..");
export const OUT_DIR = path.join(CONSOLE_DIR, "e2e", ".out");
export const BUILD_DIR = path.join(OUT_DIR, "build");
export const SCREENSHOT_DIR = process.env.NORVIK_SCREENSHOT_DIR || path.join(OUT_DIR, "screenshots");

export interface Backend {
  url: string;
  key: string;
  stateDir: string;
}

/** The local stand-in the run was given; the browser tests need one. */
export function backendSettings(): Backend {
  const url = process.env.NORVIK_E2E_SERVICE_URL;
  const key = process.env.NORVIK_E2E_SERVICE_KEY;
  const stateDir = process.env.NORVIK_BACKEND_DIR;
  if (!url || !key || !stateDir) {
    throw new Error("NORVIK_E2E_SERVICE_URL, NORVIK_E2E_SERVICE_KEY and NORVIK_BACKEND_DIR must name a running stand-in (scripts/test-console)");
  }
  return { url, key, stateDir };
}
