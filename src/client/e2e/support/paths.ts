import path from "node:path";
import { fileURLToPath } from "node:url";

export const CLIENT_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const OUT_DIR = path.join(CLIENT_DIR, "e2e", ".out");
export const PREVIEW_BUILD = path.join(OUT_DIR, "build-preview");
export const BACKEND_BUILD = path.join(OUT_DIR, "build-backend");
export const SCREENSHOT_DIR = process.env.NORVIK_SCREENSHOT_DIR || path.join(OUT_DIR, "screenshots");
export const REPO_DIR = path.resolve(CLIENT_DIR, "../..");

/** The local stand-in of the service, when the run was given one. */
export function backendSettings(): { url: string; key: string; stateDir: string } | null {
  const url = process.env.NORVIK_E2E_SERVICE_URL;
  const key = process.env.NORVIK_E2E_SERVICE_KEY;
  const stateDir = process.env.NORVIK_BACKEND_DIR;
  return url && key && stateDir ? { url, key, stateDir } : null;
}
