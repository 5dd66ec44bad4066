import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["test/**/*.test.ts"],
    setupFiles: ["test/setup.ts"],
    // One stand-in serves every file; files run one after another so that
    // the 200-call burst does not compete with the others on a small machine.
    fileParallelism: false,
    // Generous: a shared 2-core machine may take a minute for a few sign-ins.
    testTimeout: 180_000,
    hookTimeout: 60_000,
  },
});
