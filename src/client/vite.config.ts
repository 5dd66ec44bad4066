/// <reference types="vitest/config" />
import { defineConfig, type UserConfig } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";

// The policy model is shared with the guardian's console; its tests run here,
// once, east and west of UTC.
const policyPackage = fileURLToPath(new URL("../../packages/policy/src", import.meta.url));

// The two service settings a production build must be given.
const SERVICE_SETTINGS = ["NORVIK_SERVICE_URL", "NORVIK_SERVICE_KEY"];

const config = {
  plugins: [react()],
  resolve: { alias: { "@norvik/policy": `${policyPackage}/index.ts` } },
  // Only the two service settings reach the bundle; other NORVIK_* variables
  // (test endpoints, keys of other tools) must never be embedded.
  envPrefix: ["VITE_", "NORVIK_SERVICE_"],
  base: "/",
  build: {
    outDir: "dist",
    assetsDir: "assets",
    emptyOutDir: true,
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.{ts,tsx}", `${policyPackage}/**/*.test.ts`],
  },
} satisfies UserConfig;

export default defineConfig(({ command, mode }) => {
  // A production build without the service settings would silently talk to
  // the local stand-in; it is refused instead.
  if (command === "build" && mode === "production") {
    const missing = SERVICE_SETTINGS.filter((name) => !process.env[name]);
    if (missing.length) {
      throw new Error(
        `A production build needs the backend service's settings; missing: ${missing.join(", ")} ` +
          "(for the local stand-in: the two lines that backend/dev/start prints).",
      );
    }
  }
  return config;
});
