// The production build talking to a host through the page's bridge, as in the
// window shell: window dragging, lock mode, the tray's exit request over the
// lock screen, and the approved exit.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { openBrowser, type BrowserSession } from "./support/browser";
import { bridgeCalls, emitHostEvent, installFakeBridge } from "./support/fakeBridge";
import { PREVIEW_BUILD } from "./support/paths";
import { clientState, REGISTRATION } from "./support/policy";
import { stubService } from "./support/serviceStub";
import { serveFolder, type StaticServer } from "./support/staticServer";

let server: StaticServer;
let session: BrowserSession | undefined;

beforeAll(async () => {
  server = await serveFolder(PREVIEW_BUILD);
});
afterAll(async () => {
  await server.close();
});
afterEach(async () => {
  await session?.close();
  session = undefined;
});

async function open(state: Record<string, unknown>) {
  session = await openBrowser();
  const { page } = session;
  const stub = await stubService(page);
  stub.rpc("get_client_state", () => ({ json: state }));
  await installFakeBridge(page, { "config.json": REGISTRATION, "policy_cache.json": state });
  await page.goto(server.url);
  const commands = async (cmd: string) => (await bridgeCalls(page)).filter((c) => c.cmd === cmd);
  return { page, stub, commands };
}

describe("with the host bridge", () => {
  it("drags the window through the host from the bar, not from its buttons", async () => {
    const { page, commands } = await open(clientState({ limit: 120, used: 10 }));
    await page.getByRole("img", { name: "오늘 사용 시간 10분" }).waitFor();
    // Off at start and again once the registration is read; never on while use is allowed.
    const lockModes = (await commands("set_system_lock_mode")).map((c) => c.args.locked);
    expect(lockModes.length).toBeGreaterThan(0);
    expect(lockModes.filter((locked) => locked !== false)).toEqual([]);

    await page.getByRole("banner").getByText("Norvik", { exact: true }).hover();
    await page.mouse.down();
    await page.mouse.up();
    await expect.poll(async () => (await commands("start_window_drag")).length).toBe(1);

    await page.getByRole("button", { name: "최소화" }).click();
    await page.mouse.click(10, 10, { button: "right" });
    expect(await commands("start_window_drag")).toHaveLength(1);
  });

  it("opens the exit dialog over the lock screen on the host's request and ends after the guardian signs in", async () => {
    const { page, stub, commands } = await open(clientState({ limit: 120, used: 20, forcedLock: true }));
    stub.account("guardian@example.com", "right-password", REGISTRATION.guardianId);
    stub.guardian(REGISTRATION.guardianId);
    await page.getByRole("heading", { name: "보호자가 잠금 상태로 전환했습니다." }).waitFor();
    await expect.poll(async () => (await commands("set_system_lock_mode")).at(-1)?.args.locked).toBe(true);

    // A locked bar neither offers buttons nor drags.
    await page.getByRole("banner").getByText("Norvik", { exact: true }).hover();
    await page.mouse.down();
    await page.mouse.up();
    expect(await commands("start_window_drag")).toHaveLength(0);

    await emitHostEvent(page, "request-exit-auth");
    const dialog = page.getByRole("dialog", { name: "관리자 인증" });
    await dialog.waitFor();
    await page.getByLabel("관리자 ID").fill("guardian@example.com");
    await page.getByLabel("관리자 PW").fill("right-password");
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await commands("approved_exit")).length).toBe(1);
    const logged = JSON.stringify(await bridgeCalls(page));
    expect(logged).not.toContain("right-password");
  });
});
