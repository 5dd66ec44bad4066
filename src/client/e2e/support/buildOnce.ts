// Builds the interface the way the product is built, once per run: a copy with
// the default service settings for preview mode, and one that talks to the
// local stand-in when the run has one. Each goes to a folder of its own so the
// project's own dist/ is left alone.
import { execFileSync } from "node:child_process";
import path from "node:path";
import { BACKEND_BUILD, CLIENT_DIR, PREVIEW_BUILD, backendSettings } from "./paths";

function build(outDir: string, env: Record<string, string>): void {
  const vite = path.join(CLIENT_DIR, "node_modules", ".bin", "vite");
  const clean = { ...process.env };
  delete clean.NORVIK_SERVICE_URL;
  delete clean.NORVIK_SERVICE_KEY;
  // The test runner sets NODE_ENV=test, which would give React's development build.
  clean.NODE_ENV = "production";
  execFileSync(vite, ["build", "--outDir", outDir, "--emptyOutDir", "--logLevel", "warn"], {
    cwd: CLIENT_DIR,
    env: { ...clean, ...env },
    stdio: ["ignore", "inherit", "inherit"],
  });
}

// The local stand-in's address and publishable key, which the preview tests stub; a production build
// refuses to be made without service settings.
const PREVIEW_SETTINGS = {
  NORVIK_SERVICE_URL: "http://127.0.0.1:54321",
  NORVIK_SERVICE_KEY: "sb_publishable_NorvikLocalDevelopmentOnly_Key1",
};

export default function setup(): void {
  build(PREVIEW_BUILD, PREVIEW_SETTINGS);
  const backend = backendSettings();
  if (backend) build(BACKEND_BUILD, { NORVIK_SERVICE_URL: backend.url, NORVIK_SERVICE_KEY: backend.key });
}
