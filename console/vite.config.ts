/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { buildSettingsProblem } from "./src/buildCheck.ts";

// The service's address and publishable key are build settings. The
// development server falls back to the local stand-in; a production build
// without both, or with a key that must stay private, stops here.
export default defineConfig(({ command, mode }) => {
  if (command === "build" && mode === "production") {
    const problem = buildSettingsProblem(process.env.NORVIK_SERVICE_URL, process.env.NORVIK_SERVICE_KEY);
    if (problem) throw new Error(problem);
  }
  return {
    plugins: [react()],
    // The policy the PC enforces, from the package the PC's interface reads too.
    resolve: { alias: { "@norvik/policy": fileURLToPath(new URL("../packages/policy/src/index.ts", import.meta.url)) } },
    // Only the two service settings reach the bundle.
    envPrefix: ["NORVIK_SERVICE_"],
    // Relative asset paths, so the files work from any folder of a static host.
    base: "./",
    build: { outDir: "dist", assetsDir: "assets", emptyOutDir: true },
    test: {
      environment: "node",
      include: ["src/**/*.test.{ts,tsx}"],
    },
  };
});
