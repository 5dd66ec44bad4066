// Lint for the interface and its tests: typescript-eslint's type-checked rules,
// React's rules of hooks, and the layer boundaries of src (see `layers`).
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import { defineConfig } from "eslint/config";
import tseslint from "typescript-eslint";

/**
 * The layers of src, top to bottom. A file may import from its own layer and
 * the ones below it, never from a layer above; the screens do not reach past
 * the controller to the adapters. `main.tsx` wires everything and belongs to
 * none. Each specifier is matched as written, so `from` lists the path endings
 * of a layer's modules as relative imports spell them.
 */
const screens = {
  name: "screens and components",
  files: ["src/screens/**", "src/components/**", "src/App.tsx", "src/useController.ts"],
  from: ["screens/", "components/", "App", "useController"],
};
const flows = {
  name: "flows and controller",
  files: ["src/flows/**", "src/controller.ts", "src/controllerState.ts"],
  from: ["flows/", "controller", "controllerState"],
};
const adapters = {
  name: "host and service adapters",
  files: [
    "src/host.ts",
    "src/hostAccess.ts",
    "src/queues.ts",
    "src/service.ts",
    "src/buildSettings.ts",
    "src/serviceKey.ts",
    "src/trustedClock.ts",
    "src/shellWindow.ts",
    "src/hardwareId.ts",
    "src/push.ts",
  ],
  from: ["host", "hostAccess", "queues", "service", "buildSettings", "serviceKey", "trustedClock", "shellWindow", "hardwareId", "push"],
};
const model = {
  name: "policy model",
  files: ["src/policy.ts", "src/policyRecords.ts", "src/programGroupRecords.ts", "src/learnedPrograms.ts", "src/clientState.ts", "src/runState.ts", "src/uuid.ts"],
  from: ["policy", "policyRecords", "programGroupRecords", "learnedPrograms", "clientState", "runState", "uuid"],
};
const layers = [screens, flows, adapters, model];

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** Matches a relative specifier that names one of the modules. */
function specifierPattern(modules) {
  const alternatives = modules.map((m) => (m.endsWith("/") ? `${escape(m)}.*` : `${escape(m)}(\\.tsx?)?`));
  return `^\\.\\.?/(\\.\\./)*(${alternatives.join("|")})$`;
}

function restriction(forbidden, message) {
  return { regex: specifierPattern(forbidden.flatMap((layer) => layer.from)), message };
}

const TESTS = ["src/**/*.test.ts", "src/**/*.test.tsx", "src/testing/**"];
const TEST_SUPPORT = { regex: specifierPattern(["testing/"]), message: "Test support stays out of the product." };

/** Product files only: tests and their fakes wire layers together on purpose. */
function layerConfigs() {
  const everyFile = { files: ["src/**/*.{ts,tsx}"], ignores: TESTS, patterns: [TEST_SUPPORT] };
  const perLayer = layers.map((layer, index) => {
    const above = layers.slice(0, index);
    const patterns = [TEST_SUPPORT];
    if (above.length > 0) patterns.push(restriction(above, `The ${layer.name} must not import from a layer above.`));
    // The screens reach the adapters only through the controller.
    if (layer === screens) patterns.push(restriction([adapters], "Screens reach the host and the service through the controller."));
    return { files: layer.files, ignores: TESTS, patterns };
  });
  return [everyFile, ...perLayer].map(({ files, ignores, patterns }) => ({
    files,
    ignores,
    rules: { "no-restricted-imports": ["error", { patterns }] },
  }));
}

export default defineConfig(
  { ignores: ["dist/**", "node_modules/**"] },
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommendedTypeChecked],
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    plugins: { "react-hooks": reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
      // An async function without await is how a stand-in turns a throw into a rejection.
      "@typescript-eslint/require-await": "off",
    },
  },
  ...layerConfigs(),
);
