// The zone a new PC proposes is only a proposal: the console shows it as soon as the PC appears
// (in the pairing dialog, and on the PC's page until decided), and the guardian's answer is what
// the PC's own poll then reports.
import { randomUUID } from "node:crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { seriousViolations } from "./support/axe";
import { openBrowser, screenshot, type BrowserSession } from "./support/browser";
import { backendSettings, BUILD_DIR } from "./support/paths";
import { admin, rpc } from "./support/service";
import { serveFolder, type StaticServer } from "./support/staticServer";

const backend = backendSettings();

interface PolledPc {
  pc: { time_zone: string | null; time_zone_confirmed: boolean; proposed_time_zone: string | null };
}

describe("the zone a new PC proposes", () => {
  const run = randomUUID().slice(0, 8);
  const guardian = { email: `zone-${run}@example.com`, password: `pw-${run}-zone` };
  let server: StaticServer;
  let session: BrowserSession;
  let page: Page;

  beforeAll(async () => {
    admin(backend, "create-guardian", guardian.email, guardian.password);
    server = await serveFolder(BUILD_DIR);
    session = await openBrowser();
    page = session.page;
    await page.goto(server.url);
    await page.getByLabel("이메일").fill(guardian.email);
    await page.getByLabel("비밀번호").fill(guardian.password);
    await page.getByRole("button", { name: "로그인" }).click();
    await page.getByRole("heading", { name: "내 PC" }).waitFor();
  });

  afterAll(async () => {
    await session?.close();
    await server?.close();
  });

  /** Registers a PC with the code shown, proposing `zone`; the device's own view of itself after. */
  async function registerPc(code: string, name: string, zone: string) {
    const machineId = randomUUID();
    const answer = await rpc<{ success: boolean; pc_id: string }>(backend, "register_pc_client", {
      p_registration_code: code,
      p_pc_name: name,
      p_machine_id: machineId,
      p_time_zone: zone,
    });
    expect(answer.success).toBe(true);
    return () => rpc<PolledPc>(backend, "client_poll", { p_pc_id: answer.pc_id, p_machine_id: machineId });
  }

  it("shows the proposal in the pairing dialog in Korean, and confirming makes it the PC's zone", async () => {
    await page.getByRole("button", { name: "PC 추가" }).click();
    const dialog = page.getByRole("dialog", { name: "PC 추가" });
    const code = (await dialog.getByLabel("등록번호").textContent()) ?? "";
    const polled = await registerPc(code, "서재-PC", "Asia/Tokyo");
    // Not yet the PC's: the child's own clock setting decides nothing.
    expect((await polled()).pc).toMatchObject({ time_zone_confirmed: false, proposed_time_zone: "Asia/Tokyo" });

    const proposal = dialog.getByRole("region", { name: "표준 시간대 확인" });
    await proposal.getByText("이 PC가 알려 온 표준 시간대는 도쿄 (UTC+9)입니다.", { exact: false }).waitFor({ timeout: 10_000 });
    expect(await seriousViolations(page)).toEqual([]);
    await screenshot(page, "console-zone-proposal");
    await proposal.getByRole("button", { name: "도쿄 (UTC+9) 확인" }).click();
    await dialog.getByText("‘서재-PC’의 표준 시간대를 도쿄 (UTC+9)(으)로 정했습니다.").waitFor();
    expect(await proposal.count()).toBe(0);
    expect((await polled()).pc).toMatchObject({ time_zone: "Asia/Tokyo", time_zone_confirmed: true });
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  });

  it("keeps asking on the PC's page until the guardian decides, and a different choice replaces the proposal", async () => {
    await page.getByRole("button", { name: "PC 추가" }).click();
    const dialog = page.getByRole("dialog", { name: "PC 추가" });
    const code = (await dialog.getByLabel("등록번호").textContent()) ?? "";
    // The dialog is closed before the PC registers: the PC's page must ask instead.
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    const polled = await registerPc(code, "거실-PC", "America/New_York");

    await page.reload();
    await page.getByRole("listitem", { name: "거실-PC" }).getByRole("button").first().click();
    const proposal = page.getByRole("region", { name: "표준 시간대 확인" });
    await proposal.getByText("이 PC가 알려 온 표준 시간대는 뉴욕", { exact: false }).waitFor();
    // Another tab of the same PC still asks.
    await page.getByRole("tab", { name: "오늘" }).click();
    await proposal.waitFor();

    await proposal.getByLabel("다른 표준 시간대").selectOption("Asia/Seoul");
    await proposal.getByRole("button", { name: "이 시간대로 정하기" }).click();
    await page.getByText("‘거실-PC’의 표준 시간대를 서울 (UTC+9)(으)로 정했습니다.").waitFor();
    await proposal.waitFor({ state: "detached" });
    expect((await polled()).pc).toMatchObject({ time_zone: "Asia/Seoul", time_zone_confirmed: true });
    // Decided: after a reload the page asks no more.
    await page.reload();
    await page.getByRole("tab", { name: "오늘" }).waitFor();
    expect(await page.getByRole("region", { name: "표준 시간대 확인" }).count()).toBe(0);
  });
});
