/// <reference types="vitest/config" />
import { defineConfig, type UserConfig } from "vite";
import react from "@vitejs/plugin-react";

// The two service settings a production build must be given.
const SERVICE_SETTINGS = ["NORVIK_SERVICE_URL", "NORVIK_SERVICE_KEY"];

const config = {
  plugins: [react()],
  // Only the two service settings reach the bundle; other NORVIK_* variables
  // (test endpoints, keys of other tools) must never be embedded.
  envPrefix: ["VITE_", "NORVIK_SERVICE_"],
  // The page is written against React's API and rendered by Preact's
  // compatible implementation: a tenth of the size, parsed on every start of
  // a window that is always open. Its text fields listen to "input" events
  // (what typing fires), so component tests type with fireEvent.input.
  resolve: {
    alias: [
      { find: /^react-dom\/client$/, replacement: "preact/compat/client" },
      { find: /^react-dom\/test-utils$/, replacement: "preact/test-utils" },
      { find: /^react-dom$/, replacement: "preact/compat" },
      { find: /^react\/jsx-runtime$/, replacement: "preact/jsx-runtime" },
      { find: /^react\/jsx-dev-runtime$/, replacement: "preact/jsx-runtime" },
      { find: /^react$/, replacement: "preact/compat" },
    ],
  },
  base: "/",
  build: {
    outDir: "dist",
    assetsDir: "assets",
    emptyOutDir: true,
  },
  test: {
    environment: "node",
    // The testing library renders through React's own modules: its ES build,
    // inlined, gets the aliases above and so renders with what the page ships.
    alias: [
      {
        find: /^@testing-library\/react$/,
        replacement: new URL("node_modules/@testing-library/react/dist/@testing-library/react.esm.js", import.meta.url).pathname,
      },
    ],
    server: { deps: { inline: [/@testing-library\/react/, "lucide-react"] } },
    include: ["src/**/*.test.{ts,tsx}"],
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
