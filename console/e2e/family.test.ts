// Families in the console's production build against the local stand-in: a
// parent signs up and confirms from the mail, pairs a PC, invites the other
// parent who signs up and accepts from their own mail, and both see the PC; a
// child's time request raises the badge, a browser notification and a mail
// through the sender; the password reset round trip; the weekly report of a
// seeded week, on one printed A4 page.
import { randomBytes, randomUUID } from "node:crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { seriousViolations } from "./support/axe";
import { openBrowser, screenshot, type BrowserSession } from "./support/browser";
import { outboxMails, runSenderOnce, sql, startSink, type Sink } from "./support/mail";
import { backendSettings, BUILD_DIR } from "./support/paths";
import { admin, guardianRpc, guardianToken, noonZone, rpc, type NoonZone } from "./support/service";
import { serveFolder, type StaticServer } from "./support/staticServer";

const backend = backendSettings();
// The notification poll's period plus a margin.
const FEED_WAIT = 25_000;

// Records each browser notification the page raises, then raises it as usual.
async function recordNotifications(context: BrowserContext): Promise<void> {
  await context.addInitScript(() => {
    const Real = window.Notification;
    const shown: Array<{ title: string; body: string }> = [];
    (window as unknown as { __shown: typeof shown }).__shown = shown;
    class Recorded extends Real {
      constructor(title: string, options?: NotificationOptions) {
        shown.push({ title, body: options?.body ?? "" });
        super(title, options);
      }
    }
    Object.defineProperty(Recorded, "permission", { get: () => Real.permission });
    Recorded.requestPermission = Real.requestPermission.bind(Real);
    window.Notification = Recorded;
  });
}

/** Buttons, fields and links lower than 44 pixels (the phone's touch target). */
const smallTargets = (p: Page) =>
  p.locator('button:visible, input:not([type="checkbox"]):visible, select:visible, a:visible').evaluateAll((els) =>
    els
      .map((el) => ({ text: el.textContent || el.getAttribute("aria-label") || el.tagName, box: el.getBoundingClientRect() }))
      .filter(({ box }) => box.height < 44 && box.width > 0)
      .map(({ text }) => text),
  );

const pad = (n: number) => String(n).padStart(2, "0");
const keyOf = (d: Date) => `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;
const addDays = (key: string, days: number) => keyOf(new Date(Date.parse(`${key}T00:00:00Z`) + days * 86_400_000));
const mondayOf = (key: string) => addDays(key, -((new Date(`${key}T00:00:00Z`).getUTCDay() + 6) % 7));
const shortDate = (key: string) => {
  const d = new Date(`${key}T00:00:00Z`);
  return `${d.getUTCMonth() + 1}/${d.getUTCDate()} (${"일월화수목금토"[d.getUTCDay()]})`;
};
const minutesText = (m: number) => (m >= 60 ? `${Math.floor(m / 60)}시간${m % 60 ? ` ${m % 60}분` : ""}` : `${m}분`);

describe("a family in the console", () => {
  const run = randomUUID().slice(0, 8);
  const mom = { email: `mom-${run}@example.com`, password: `first-${run}-1`, token: "" };
  const dad = { email: `dad-${run}@example.com`, password: `second-${run}-2`, token: "" };
  const device = { pcId: "", machineId: randomUUID(), hardwareId: randomBytes(32).toString("hex") };
  const deviceArgs = () => ({ p_pc_id: device.pcId, p_machine_id: device.machineId, p_hardware_id: device.hardwareId });
  let server: StaticServer;
  let sink: Sink;
  let momBrowser: BrowserSession;
  let dadBrowser: BrowserSession;
  let page: Page;
  let noon: NoonZone;

  beforeAll(async () => {
    server = await serveFolder(BUILD_DIR);
    // Invitation mails link to this console.
    admin(backend, "set-console-url", server.url);
    sink = await startSink();
    momBrowser = await openBrowser();
    await recordNotifications(momBrowser.context);
    page = momBrowser.page;
  });

  afterAll(async () => {
    await momBrowser?.close();
    await dadBrowser?.close();
    await sink?.close();
    await server?.close();
  });

  async function signUp(p: Page, who: { email: string; password: string }) {
    await p.getByRole("link", { name: "계정 만들기" }).click();
    await p.getByLabel("이메일").fill(who.email);
    await p.getByLabel("비밀번호", { exact: true }).fill(who.password);
    await p.getByLabel("비밀번호 확인").fill(who.password);
    await p.getByRole("button", { name: "가입하기" }).click();
    await p.getByRole("heading", { name: "메일을 확인해 주세요" }).waitFor();
  }

  it("signs a parent up, confirms from the mail and pairs a PC bound to its hardware", async () => {
    await page.goto(server.url);
    await page.getByRole("link", { name: "계정 만들기" }).click();
    await page.getByLabel("이메일").fill(mom.email);
    await page.getByLabel("비밀번호", { exact: true }).fill("short1");
    await page.getByLabel("비밀번호 확인").fill("short1");
    await page.getByRole("button", { name: "가입하기" }).click();
    await page.getByRole("alert").filter({ hasText: "10자 이상" }).waitFor();
    await page.getByLabel("비밀번호", { exact: true }).fill(mom.password);
    await page.getByLabel("비밀번호 확인").fill(mom.password);
    await page.getByRole("button", { name: "가입하기" }).click();
    await page.getByRole("heading", { name: "메일을 확인해 주세요" }).waitFor();
    expect(await page.getByRole("status").textContent()).toContain(mom.email);
    expect(await seriousViolations(page)).toEqual([]);
    await screenshot(page, "console-sign-up");

    // Not confirmed yet: signing in says so.
    await page.getByRole("link", { name: "로그인 화면으로" }).click();
    await page.getByLabel("이메일").fill(mom.email);
    await page.getByLabel("비밀번호").fill(mom.password);
    await page.getByRole("button", { name: "로그인" }).click();
    await page.getByRole("alert").filter({ hasText: "가입 확인 메일의 링크를 아직 열지 않았습니다." }).waitFor();

    const [mail] = await outboxMails(backend, mom.email);
    expect(mail!.subject).toBe("Norvik 가입을 확인해 주세요");
    await page.goto(mail!.link);
    await page.getByText("가입을 확인했습니다.", { exact: false }).waitFor();
    await page.getByText("아직 연결된 PC가 없습니다.", { exact: false }).waitFor();
    // The link's tokens do not stay in the address.
    expect(page.url()).not.toContain("access_token");
    mom.token = await guardianToken(backend, mom.email, mom.password);

    await page.getByRole("button", { name: "PC 추가" }).click();
    const dialog = page.getByRole("dialog", { name: "PC 추가" });
    const code = (await dialog.getByLabel("등록번호").textContent()) ?? "";
    const answer = await rpc<{ success: boolean; pc_id: string }>(backend, "register_pc_client", {
      p_registration_code: code,
      p_pc_name: "거실-PC",
      p_machine_id: device.machineId,
      p_hardware_id: device.hardwareId,
    });
    expect(answer.success).toBe(true);
    device.pcId = answer.pc_id;
    const now = new Date((await guardianRpc<{ now: string }>(backend, mom.token, "guardian_service_time", {})).now);
    noon = noonZone(now);
    await guardianRpc(backend, mom.token, "guardian_set_time_zone", { p_pc_id: device.pcId, p_time_zone: noon.zone });
    await rpc(backend, "client_heartbeat", deviceArgs());
    await dialog.getByText("등록되었습니다.", { exact: false }).waitFor({ timeout: 10_000 });
    await page.keyboard.press("Escape");
    await page.getByRole("listitem", { name: "거실-PC" }).waitFor();
  });

  it("invites the other parent, who signs up from the invitation mail, accepts, and sees the same PC", async () => {
    await page.getByRole("button", { name: "가족" }).click();
    await page.getByRole("heading", { name: "보호자 1명" }).waitFor();
    await page.getByRole("form", { name: "보호자 초대" }).getByLabel("이메일").fill(dad.email);
    await page.getByRole("button", { name: "초대 보내기" }).click();
    await page.getByText(`${dad.email}(으)로 초대 메일을 보냈습니다.`, { exact: false }).waitFor();
    await page.getByRole("region", { name: "보낸 초대" }).getByText(dad.email).waitFor();
    expect(await seriousViolations(page)).toEqual([]);
    await screenshot(page, "console-family");

    // The invitation goes out through the sender.
    await runSenderOnce(backend, sink, server.url);
    const invitation = (await sink.mails()).find((m) => m.to === dad.email);
    expect(invitation?.subject).toBe(`${mom.email}님이 Norvik 가족에 초대했습니다`);
    const link = /초대 수락: (\S+)/.exec(invitation!.text)?.[1] ?? "";
    expect(link).toMatch(new RegExp(`^${server.url.replace(/\/$/, "")}/#/invite/[0-9a-f]{64}$`));

    dadBrowser = await openBrowser({ width: 390, height: 844 });
    const dadPage = dadBrowser.page;
    await dadPage.goto(link);
    await dadPage.getByText("가족 초대를 받으려면", { exact: false }).waitFor();
    await signUp(dadPage, dad);
    const [confirm] = await outboxMails(backend, dad.email);
    await dadPage.goto(confirm!.link);
    // The confirmation returns to the invitation.
    await dadPage.getByRole("heading", { name: "가족 초대" }).waitFor();
    expect(await seriousViolations(dadPage)).toEqual([]);
    await screenshot(dadPage, "console-phone-invitation");
    await dadPage.getByRole("button", { name: "초대 수락" }).click();
    await dadPage.getByRole("listitem", { name: "거실-PC" }).waitFor();
    dad.token = await guardianToken(backend, dad.email, dad.password);

    // The new pages on the phone: readable, and every target 44 pixels high.
    for (const [hash, heading] of [
      ["#/family", "보호자 2명"],
      ["#/notifications", "메일로 받을 알림"],
      [`#/pc/${device.pcId}/report`, /주간 보고서 ·/],
    ] as const) {
      await dadPage.goto(`${server.url}${hash}`);
      await dadPage.getByRole("heading", { name: heading }).waitFor();
      expect(await smallTargets(dadPage)).toEqual([]);
      expect(await dadPage.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth)).toBe(true);
      expect(await seriousViolations(dadPage)).toEqual([]);
    }
    await dadPage.goto(server.url);

    await page.reload();
    await page.getByRole("heading", { name: "보호자 2명" }).waitFor();
    await page.getByText("기다리는 초대가 없습니다.").waitFor();
    expect(await page.getByRole("listitem").filter({ hasText: dad.email }).count()).toBe(1);
  });

  it("raises the badge, a browser notification and a mail when the child asks for time", async () => {
    await page.getByRole("button", { name: "알림", exact: false }).click();
    const allow = page.getByRole("button", { name: "브라우저 알림 켜기" });
    await allow.waitFor();
    await momBrowser.context.grantPermissions(["notifications"], { origin: new URL(server.url).origin });
    await allow.click();
    await page.getByText("새 알림을 브라우저 알림으로도 띄웁니다.", { exact: false }).waitFor();

    const asked = await rpc<{ success: boolean }>(backend, "client_request_time", {
      ...deviceArgs(),
      p_request_id: randomUUID(),
      p_request_date: noon.day,
      p_minutes: 30,
      p_message: "숙제 다 했어요",
    });
    expect(asked.success).toBe(true);
    await page.getByTestId("unread-count").filter({ hasText: "1" }).waitFor({ timeout: FEED_WAIT });
    expect(await page.title()).toBe("(1) Norvik");
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { __shown: Array<{ title: string; body: string }> }).__shown), { timeout: 5_000 })
      .toEqual([{ title: "거실-PC: 30분 시간 요청", body: "“숙제 다 했어요”" }]);
    await page.getByText("거실-PC: 30분 시간 요청").waitFor();
    expect(await seriousViolations(page)).toEqual([]);
    await screenshot(page, "console-notifications");

    // The service batches what comes within a minute: move the family's
    // history (its members' joining and the request) two minutes back.
    sql(
      backend,
      `update norvik.notifications set created_at = created_at - interval '2 minutes' where pc_id = :'pc';
       update norvik.family_members set joined_at = joined_at - interval '2 minutes'
        where family_id = (select family_id from norvik.pcs where id = :'pc');`,
      { pc: device.pcId },
    );
    await runSenderOnce(backend, sink, server.url);
    const mails = (await sink.mails()).filter((m) => m.subject === "[Norvik] 거실-PC: 30분 시간 요청");
    expect(mails.map((m) => m.to).sort()).toEqual([dad.email, mom.email].sort());
    expect(mails[0]!.text).toContain("“숙제 다 했어요”");
    // Sent once: another pass sends nothing more.
    await runSenderOnce(backend, sink, server.url);
    expect((await sink.mails()).filter((m) => m.subject === "[Norvik] 거실-PC: 30분 시간 요청")).toHaveLength(2);

    await page.getByRole("button", { name: "모두 읽음으로 표시" }).click();
    await expect.poll(() => page.getByTestId("unread-count").count()).toBe(0);
    expect(await page.title()).toBe("Norvik");
  });

  it("shows which guardian answered the request and who changed what", async () => {
    await guardianRpc(backend, dad.token, "guardian_answer_time_request", {
      p_request_id: (await guardianRpc<Array<{ id: string }>>(backend, dad.token, "guardian_list_time_requests", { p_pc_id: device.pcId }))[0]!.id,
      p_grant: true,
      p_minutes: 45,
    });
    await page.goto(`${server.url}#/pc/${device.pcId}/today`);
    const history = page.locator(".history-row").first();
    await expect.poll(() => history.textContent(), { timeout: 10_000 }).toMatch(new RegExp(`승인 .*45분 추가 · ${dad.email}`));

    await page.getByRole("button", { name: "30분 잠그기" }).click();
    await page.getByText("30분 동안 PC를 잠갔습니다.").waitFor();
    const toggle = page.getByRole("switch");
    await expect.poll(() => toggle.getAttribute("aria-checked"), { timeout: 10_000 }).toBe("true");
    await toggle.click();
    await page.getByText("잠금을 풀었습니다.", { exact: false }).waitFor();
    await page.getByRole("tab", { name: "이벤트" }).click();
    for (const title of ["보호자가 PC를 잠시 잠갔습니다", "보호자가 잠금을 풀었습니다"]) {
      await page.locator(".event").filter({ hasText: title }).getByText(`보호자: ${mom.email}`).waitFor();
    }
  });

  it("resets a forgotten password from the mail's link", async () => {
    const dadPage = dadBrowser.page;
    await dadPage.getByRole("button", { name: "로그아웃" }).click();
    await dadPage.getByRole("link", { name: "비밀번호를 잊으셨나요?" }).click();
    await dadPage.getByLabel("이메일").fill(dad.email);
    await dadPage.getByRole("button", { name: "재설정 링크 보내기" }).click();
    await dadPage.getByText("비밀번호를 다시 정하는 링크를 보냈습니다.", { exact: false }).waitFor();
    const reset = (await outboxMails(backend, dad.email, 2)).find((m) => m.kind === "recovery");
    expect(reset?.subject).toBe("Norvik 비밀번호 재설정");

    await dadPage.goto(reset!.link);
    await dadPage.getByRole("heading", { name: "새 비밀번호" }).waitFor();
    const fresh = `${dad.password}-new3`;
    await dadPage.getByLabel("새 비밀번호", { exact: true }).fill(fresh);
    await dadPage.getByLabel("새 비밀번호 확인").fill(fresh);
    await dadPage.getByRole("button", { name: "비밀번호 바꾸기" }).click();
    await dadPage.getByText("비밀번호를 바꿨습니다.", { exact: false }).waitFor();
    expect(await seriousViolations(dadPage)).toEqual([]);

    await expect(guardianToken(backend, dad.email, dad.password)).rejects.toThrow();
    expect(await guardianToken(backend, dad.email, fresh)).toBeTruthy();
    // The link was good once.
    await dadPage.goto(reset!.link);
    await dadPage.getByRole("alert").filter({ hasText: "링크가 만료되었거나 이미 사용되었습니다." }).waitFor();
  });

  it("shows the seeded week's numbers in the weekly report, printable on one A4 page", async () => {
    const today = noon.day;
    const monday = mondayOf(today);
    // A rule of 2 hours every day; 10, 20, ... minutes on each of the last 7 days.
    for (let weekday = 0; weekday < 7; weekday++) {
      await guardianRpc(backend, mom.token, "guardian_set_schedule", {
        p_pc_id: device.pcId,
        p_weekday: weekday,
        p_enabled: true,
        p_daily_limit_minutes: 120,
        p_windows: [{ start_time: "00:00", end_time: "24:00" }],
      });
    }
    const used = new Map<string, number>();
    for (let back = 0; back < 7; back++) {
      const day = addDays(today, -back);
      used.set(day, 10 * (back + 1));
      await rpc(backend, "client_increment_usage_daily", { ...deviceArgs(), p_usage_date: day, p_minutes: 10 * (back + 1) });
    }
    const serviceNow = new Date((await guardianRpc<{ now: string }>(backend, mom.token, "guardian_service_time", {})).now);
    for (let m = 1; m <= 3; m++) {
      const at = new Date(Math.floor(serviceNow.getTime() / 60_000) * 60_000 - m * 60_000).toISOString();
      await rpc(backend, "client_insert_usage_log", {
        ...deviceArgs(),
        p_logged_at: at,
        p_logged_minute: at,
        p_process_name: "minecraft.exe",
        p_window_title: "Minecraft",
        p_url: null,
        p_domain: null,
      });
    }
    const thisWeek = [...used].filter(([d]) => d >= monday).reduce((a, [, m]) => a + m, 0);
    const lastWeek = [...used].filter(([d]) => d < monday).reduce((a, [, m]) => a + m, 0);

    await page.goto(`${server.url}#/pc/${device.pcId}/report`);
    const sheet = page.getByRole("article", { name: /주간 보고서/ });
    await sheet.waitFor();
    expect(await sheet.getByTestId("report-total").textContent()).toBe(minutesText(thisWeek));
    expect(await sheet.getByTestId("report-previous").textContent()).toBe(minutesText(lastWeek));
    // The request asked and granted earlier this day.
    expect(await sheet.getByTestId("report-requests").textContent()).toBe("1번 중 1번 승인");
    const rows = sheet.getByRole("row");
    expect(await rows.count()).toBe(8);
    for (let i = 0; i < 7; i++) {
      const day = addDays(monday, i);
      const row = sheet.getByRole("row", { name: new RegExp(`^${shortDate(day).replace(/[()]/g, "\\$&")}`) });
      const cells = await row.getByRole("cell").allTextContents();
      // Today's allowance carries the 45 minutes granted.
      expect(cells).toEqual([minutesText(used.get(day) ?? 0), minutesText(120 + (day === today ? 45 : 0))]);
    }
    await sheet.getByText("minecraft.exe").waitFor();
    expect(await seriousViolations(page)).toEqual([]);
    await screenshot(page, "console-weekly-report", true);

    // The week before holds the rest.
    await page.getByRole("button", { name: "지난주" }).click();
    await expect.poll(() => sheet.getByTestId("report-total").textContent()).toBe(minutesText(lastWeek));

    await page.emulateMedia({ media: "print" });
    const pdf = await page.pdf({ format: "A4", printBackground: true });
    await page.emulateMedia({ media: "screen" });
    expect(pdf.toString("latin1").match(/\/Type\s*\/Page[^s]/g)?.length).toBe(1);
  });
});
