// The child's time request in the production build against the local
// stand-in: asked on the lock screen, granted by the guardian, and the PC
// unlocked by the answer.
import { randomUUID } from "node:crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { admin, adminJson } from "./support/admin";
import { openBrowser, type BrowserSession } from "./support/browser";
import { screenshot } from "./support/look";
import { BACKEND_BUILD, backendSettings } from "./support/paths";
import { serveFolder, type StaticServer } from "./support/staticServer";

const backend = backendSettings();

describe.skipIf(!backend)("time request against the local service stand-in", () => {
  const stateDir = backend?.stateDir ?? "";
  const run = randomUUID().slice(0, 8);
  const guardian = { email: `asker-${run}@example.com`, password: `pw-${run}-asker` };
  let server: StaticServer;
  let session: BrowserSession;

  beforeAll(async () => {
    admin(stateDir, "create-guardian", guardian.email, guardian.password);
    server = await serveFolder(BACKEND_BUILD);
    session = await openBrowser();
  });

  afterAll(async () => {
    await session?.close();
    await server?.close();
  });

  it("is asked on the lock screen when the day's time is used up, and a grant unlocks the PC", async () => {
    const { page } = session;
    await page.goto(server.url);
    await page.getByLabel("PC 이름").fill("공부방-PC");
    await page.getByLabel("등록번호").fill(admin(stateDir, "create-code", guardian.email));
    await page.getByRole("button", { name: "연결하기" }).click();
    await page.getByRole("heading", { name: "사용 가능한 정책이 없습니다." }).waitFor();
    const pcId = adminJson<Array<{ id: string }>>(stateDir, "list-pcs", guardian.email)[0]!.id;
    // Nothing allowed today: the limit is the reason for the lock.
    admin(stateDir, "set-schedule", pcId, "all", "0", "on", "00:00-24:00");
    await page.reload();
    await page.getByRole("heading", { name: "오늘 사용 가능 시간이 모두 끝났습니다." }).waitFor();

    await page.getByRole("button", { name: "시간 요청" }).click();
    const dialog = page.getByRole("dialog", { name: "시간 요청" });
    await dialog.getByRole("radio", { name: "30분" }).check();
    await dialog.getByLabel("메시지 (선택)").fill("수학 숙제 마무리하고 싶어요");
    await screenshot(page, "time-request-dialog");
    await dialog.getByRole("button", { name: "요청 보내기" }).click();
    await page.getByText("보호자에게 30분을 요청했습니다. 답을 기다리고 있습니다.").waitFor();
    expect(await page.getByRole("button", { name: "시간 요청" }).count()).toBe(0);

    const requests = adminJson<Array<{ status: string; requested_minutes: number; message: string }>>(
      stateDir,
      "time-requests",
      pcId,
    );
    expect(requests).toEqual([expect.objectContaining({ status: "pending", requested_minutes: 30, message: "수학 숙제 마무리하고 싶어요" })]);

    const grantedAt = Date.now();
    expect(admin(stateDir, "answer-request", pcId, "grant")).toBe("granted");
    // The control poll runs every 10 seconds; the wait leaves room for a slow machine.
    await page.getByText("요청이 승인되었습니다: 30분").waitFor({ timeout: 30_000 });
    await page.getByRole("heading", { name: "오늘 사용 시간" }).waitFor({ timeout: 30_000 });
    console.log(`grant shown and unlocked ${((Date.now() - grantedAt) / 1000).toFixed(1)} s after the answer`);
    await screenshot(page, "time-request-granted");
    await page.getByRole("button", { name: "확인" }).click();
    expect(await page.getByText("요청이 승인되었습니다: 30분").count()).toBe(0);
  });
});
