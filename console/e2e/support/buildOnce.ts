// Builds the console the way it is deployed, once per run, against the
// stand-in of this run, into a folder of its own (dist/ is left alone).
import { execFileSync } from "node:child_process";
import path from "node:path";
import { BUILD_DIR, CONSOLE_DIR, backendSettings } from "./paths";

export default function setup(): void {
  const { url, key } = backendSettings();
  const env = { ...process.env, NORVIK_SERVICE_URL: url, NORVIK_SERVICE_KEY: key, NODE_ENV: "production" };
  execFileSync(path.join(CONSOLE_DIR, "node_modules", ".bin", "vite"), ["build", "--outDir", BUILD_DIR, "--emptyOutDir", "--logLevel", "warn"], {
    cwd: CONSOLE_DIR,
    env,
    stdio: ["ignore", "inherit", "inherit"],
  });
}
