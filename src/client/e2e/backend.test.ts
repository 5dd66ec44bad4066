// The production build against the local stand-in of the service: a guardian
// and a registration code made through the guardian's own procedures.
import { randomUUID } from "node:crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { admin, adminJson } from "./support/admin";
import { openBrowser, type BrowserSession } from "./support/browser";
import { pageLook, screenshot } from "./support/look";
import { BACKEND_BUILD, backendSettings } from "./support/paths";
import { serveFolder, type StaticServer } from "./support/staticServer";

const backend = backendSettings();

interface PolicyEvent {
  event_type: string;
  metadata: Record<string, unknown>;
}

describe.skipIf(!backend)("against the local service stand-in", () => {
  const stateDir = backend?.stateDir ?? "";
  const run = randomUUID().slice(0, 8);
  const guardian = { email: `guardian-${run}@example.com`, password: `pw-${run}-guardian` };
  const other = { email: `other-${run}@example.com`, password: `pw-${run}-other` };
  let server: StaticServer;
  let session: BrowserSession;
  let pcId = "";

  beforeAll(async () => {
    admin(stateDir, "create-guardian", guardian.email, guardian.password);
    admin(stateDir, "create-guardian", other.email, other.password);
    server = await serveFolder(BACKEND_BUILD);
    session = await openBrowser();
  });

  afterAll(async () => {
    await session?.close();
    await server?.close();
  });

  const events = () => adminJson<PolicyEvent[]>(stateDir, "events", pcId, "20");

  it("registers with a code typed in lower case and sees the guardian's policy arrive", async () => {
    const code = admin(stateDir, "create-code", guardian.email);
    const { page } = session;
    await page.goto(server.url);
    await page.getByLabel("PC 이름").fill("  공부방-PC ");
    await page.getByLabel("등록번호").fill(`  ${code.toLowerCase()}  `);
    await page.getByRole("button", { name: "연결하기" }).click();

    // Registered, with no rule yet: the lock screen says there is no policy.
    await page.getByRole("heading", { name: "사용 가능한 정책이 없습니다." }).waitFor();
    const pcs = adminJson<Array<{ id: string; name?: string; pc_name?: string }>>(stateDir, "list-pcs", guardian.email);
    expect(pcs).toHaveLength(1);
    pcId = pcs[0]!.id;
    expect(pcs[0]!.name ?? pcs[0]!.pc_name).toBe("공부방-PC");

    admin(stateDir, "set-schedule", pcId, "all", "180", "on", "00:00-24:00");
    admin(stateDir, "add-checklist-item", pcId, "숙제하기", "수학 익힘책");
    // A restart synchronises at once.
    await page.reload();
    await page.getByRole("img", { name: "오늘 사용 시간 0분" }).waitFor();
    expect(await page.getByText("/ 3시간").isVisible()).toBe(true);
    expect(await page.getByRole("button", { name: /숙제하기/ }).isVisible()).toBe(true);
    expect((await pageLook(page)).rootClass).toBe("client-shell");
  });

  it("refuses a wrong password and another account's right password, and lets the guardian end it", async () => {
    const { page } = session;
    await page.getByRole("button", { name: "종료" }).click();
    const dialog = page.getByRole("dialog", { name: "관리자 인증" });
    await dialog.waitFor();

    const attempts = [
      [guardian.email, "not-the-password"],
      [other.email, other.password],
    ] as const;
    for (const [email, password] of attempts) {
      const before = events().length;
      await page.getByLabel("관리자 ID").fill(email);
      await page.getByLabel("관리자 PW").fill(password);
      await dialog.getByRole("button", { name: "인증 후 종료" }).click();
      await dialog.getByText("관리자 인증에 실패했습니다.").waitFor();
      await expect.poll(() => events().length).toBe(before + 1);
      const last = events()[0]!;
      expect(last.event_type).toBe("EXIT_AUTH_FAILED");
      expect(last.metadata).toEqual({ email });
    }

    await page.getByLabel("관리자 ID").fill(guardian.email);
    await page.getByLabel("관리자 PW").fill(guardian.password);
    await dialog.getByRole("button", { name: "인증 후 종료" }).click();
    await expect.poll(() => events()[0]?.event_type).toBe("EXIT_AUTH_SUCCEEDED");
    expect(events()[0]!.metadata).toEqual({ email: guardian.email });
    expect(JSON.stringify(events())).not.toContain(guardian.password);
    expect(JSON.stringify(events())).not.toContain(other.password);
    // In a browser approving the exit ends nothing; the guardian closes the dialog.
    await dialog.getByRole("button", { name: "취소" }).click();
    await dialog.waitFor({ state: "detached" });
  });

  it("shows the lock screen soon after the guardian's forced lock", async () => {
    const { page } = session;
    await page.getByRole("heading", { name: "오늘 사용 시간" }).waitFor();
    const switchedAt = Date.now();
    admin(stateDir, "forced-lock", pcId, "on");
    // The control poll runs every 10 seconds; the wait leaves room for a slow machine.
    await page.getByRole("heading", { name: "보호자가 잠금 상태로 전환했습니다." }).waitFor({ timeout: 30_000 });
    console.log(`forced lock shown ${((Date.now() - switchedAt) / 1000).toFixed(1)} s after the switch`);
    expect((await pageLook(page)).rootClass).toBe("client-shell locked");
    await screenshot(page, "lock-forced-backend");

    admin(stateDir, "forced-lock", pcId, "off");
    await page.getByRole("heading", { name: "오늘 사용 시간" }).waitFor({ timeout: 30_000 });
  });
});
