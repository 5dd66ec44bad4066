import { defineConfig } from "vitest/config";

// Measurements, not tests: run by backend/bench/flush against a running stand-in.
export default defineConfig({
  test: {
    root: new URL("..", import.meta.url).pathname,
    include: ["bench/**/*.measure.ts"],
    testTimeout: 30 * 60_000,
  },
});
