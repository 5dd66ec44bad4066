// The import boundaries of src, as the lint configuration enforces them: each
// case lints one import in a file of the given layer.
import { readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { ESLint, Linter } from "eslint";
import tseslint from "typescript-eslint";
import { describe, expect, it } from "vitest";

const root = fileURLToPath(new URL("..", import.meta.url));
const eslint = new ESLint({ cwd: root });

async function boundaryPatterns(file: string): Promise<number> {
  const rule = (await eslint.calculateConfigForFile(file))?.rules?.["no-restricted-imports"];
  const options: unknown = Array.isArray(rule) ? rule[1] : undefined;
  const patterns = (options as { patterns?: unknown[] } | undefined)?.patterns;
  return patterns?.length ?? 0;
}

/** The messages of the import-boundary rule for `import ... from specifier` in `file`. */
async function boundaryFindings(file: string, specifier: string, typeOnly = false): Promise<string[]> {
  const config = await eslint.calculateConfigForFile(file);
  const rule = config?.rules?.["no-restricted-imports"];
  const linter = new Linter({ cwd: root });
  const code = `import ${typeOnly ? "type " : ""}{ x } from "${specifier}";\nexport type { x };\n`;
  const messages = linter.verify(
    code,
    [{ files: ["**/*.{ts,tsx}"], languageOptions: { parser: tseslint.parser }, rules: rule ? { "no-restricted-imports": rule } : {} }],
    path.join(root, file),
  );
  return messages.map((m) => m.message);
}

describe("layer boundaries", () => {
  // Works out the lint configuration of every module: seconds when the machine is busy.
  it("places every product module in a layer", { timeout: 30_000 }, async () => {
    const files = readdirSync(path.join(root, "src"), { recursive: true, encoding: "utf8" })
      .map((f) => `src/${f.split(path.sep).join("/")}`)
      .filter((f) => /\.tsx?$/.test(f) && !/\.test\.tsx?$|\.d\.ts$|^src\/testing\/|^src\/main\.tsx$/.test(f));
    expect(files).toContain("src/flows/sync.ts");
    const unplaced: string[] = [];
    // Outside the layers a file gets only the pattern that keeps test support out.
    for (const file of files) if ((await boundaryPatterns(file)) < 2) unplaced.push(file);
    expect(unplaced).toEqual([]);
  });

  it.each([
    ["src/flows/sync.ts", "../screens/Screens", "must not import from a layer above"],
    ["src/flows/activity.ts", "../components/icons", "must not import from a layer above"],
    ["src/controller.ts", "./App", "must not import from a layer above"],
    ["src/controllerState.ts", "./useController", "must not import from a layer above"],
    ["src/host.ts", "./controller", "must not import from a layer above"],
    ["src/hostAccess.ts", "./flows/context", "must not import from a layer above"],
    ["src/service.ts", "./screens/view.ts", "must not import from a layer above"],
    ["src/queues.ts", "./controllerState", "must not import from a layer above"],
    ["src/policy.ts", "./host", "must not import from a layer above"],
    ["src/clientState.ts", "./flows/sync", "must not import from a layer above"],
    ["src/screens/Screens.tsx", "../host", "through the controller"],
    ["src/components/TopBar.tsx", "../service", "through the controller"],
    ["src/App.tsx", "./hostAccess", "through the controller"],
    ["src/components/TopBar.tsx", "../shellWindow", "through the controller"],
    ["src/App.tsx", "./testing/fakeHost", "Test support stays out of the product"],
    ["src/main.tsx", "./testing/harness", "Test support stays out of the product"],
    ["src/flows/sync.ts", "../testing/fakeService", "Test support stays out of the product"],
  ])("%s may not import %s", async (file, specifier, message) => {
    const findings = await boundaryFindings(file, specifier);
    expect(findings).toHaveLength(1);
    expect(findings[0]).toContain(message);
  });

  it("counts type-only imports too", async () => {
    expect(await boundaryFindings("src/flows/context.ts", "../screens/view", true)).toHaveLength(1);
  });

  it.each([
    ["src/screens/Screens.tsx", "../controller"],
    ["src/screens/view.ts", "../flows/exitAuth"],
    ["src/components/ChecklistCard.tsx", "../policy"],
    ["src/App.tsx", "./screens/Screens"],
    ["src/controller.ts", "./host"],
    ["src/controller.ts", "./flows/sync"],
    ["src/flows/sync.ts", "../hostAccess"],
    ["src/flows/context.ts", "../service"],
    ["src/host.ts", "./uuid"],
    ["src/queues.ts", "./hostAccess"],
    ["src/main.tsx", "./controller"],
    ["src/main.tsx", "./host"],
    ["src/screens/Screens.test.tsx", "../testing/fakeHost"],
    ["src/components/ExitDialog.test.tsx", "../service"],
    ["src/service.contract.test.ts", "./controller"],
  ])("%s may import %s", async (file, specifier) => {
    expect(await boundaryFindings(file, specifier)).toEqual([]);
  });
});
