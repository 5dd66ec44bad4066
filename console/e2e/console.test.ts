// The console's production build in Chromium against the local stand-in: a
// guardian pairs a PC, sets its rules, answers a time request, and what the
// console saved is what the PC's own procedures return.
import { randomUUID } from "node:crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { seriousViolations } from "./support/axe";
import { openBrowser, screenshot, type BrowserSession } from "./support/browser";
import { backendSettings } from "./support/paths";
import { admin, rpc, todayKey } from "./support/service";
import { serveFolder, type StaticServer } from "./support/staticServer";
import { BUILD_DIR } from "./support/paths";

const backend = backendSettings();
const WEEKDAYS = ["일", "월", "화", "수", "목", "금", "토"];

interface ClientState {
  pc: { forced_lock: boolean; time_zone: string | null };
  schedules: Array<{ id: string; weekday: number; enabled: boolean; daily_limit_minutes: number }>;
  scheduleWindows: Array<{ schedule_id: string; start_time: string; end_time: string }>;
  bonusTimes: Array<{ bonus_minutes: number }>;
}

describe("guardian console", () => {
  const run = randomUUID().slice(0, 8);
  const guardian = { email: `mom-${run}@example.com`, password: `pw-${run}-mom` };
  const other = { email: `other-${run}@example.com`, password: `pw-${run}-other` };
  const device = { pcId: "", machineId: randomUUID() };
  const deviceArgs = () => ({ p_pc_id: device.pcId, p_machine_id: device.machineId });
  const state = () => rpc<ClientState>(backend, "get_client_state", { ...deviceArgs(), p_target_date: todayKey() });
  let server: StaticServer;
  let session: BrowserSession;
  let page: Page;

  beforeAll(async () => {
    admin(backend, "create-guardian", guardian.email, guardian.password);
    admin(backend, "create-guardian", other.email, other.password);
    server = await serveFolder(BUILD_DIR);
    session = await openBrowser();
    page = session.page;
  });

  afterAll(async () => {
    await session?.close();
    await server?.close();
  });

  async function signIn(email: string, password: string) {
    await page.getByLabel("이메일").fill(email);
    await page.getByLabel("비밀번호").fill(password);
    await page.getByRole("button", { name: "로그인" }).click();
  }

  it("refuses a wrong password and an unknown account with one message", async () => {
    await page.goto(server.url);
    for (const [email, password] of [
      [guardian.email, "not-the-password"],
      [`nobody-${run}@example.com`, guardian.password],
    ] as const) {
      await signIn(email, password);
      await page.getByRole("alert").filter({ hasText: "이메일 또는 비밀번호가 올바르지 않습니다." }).waitFor();
    }
    expect(await page.getByRole("heading", { name: "내 PC" }).count()).toBe(0);
    await screenshot(page, "console-sign-in");
  });

  it("signs in, makes a registration code in a modal dialog, and turns it into a confirmation when the PC registers", async () => {
    await signIn(guardian.email, guardian.password);
    await page.getByText("아직 연결된 PC가 없습니다.", { exact: false }).waitFor();
    expect(await page.getByText(/NorVik/).count()).toBe(0);

    const opener = page.getByRole("button", { name: "PC 추가" });
    await opener.click();
    const dialog = page.getByRole("dialog", { name: "PC 추가" });
    const code = dialog.getByLabel("등록번호");
    await code.waitFor();
    const shown = (await code.textContent()) ?? "";
    expect(shown).toMatch(/^PC-[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}$/);
    await dialog.getByText("24시간 후 만료").waitFor();
    // Focus stays inside: Tab from the last control wraps to the first.
    for (let i = 0; i < 3; i++) await page.keyboard.press("Tab");
    expect(await dialog.evaluate((el) => el.contains(document.activeElement))).toBe(true);
    expect(await seriousViolations(page)).toEqual([]);
    await screenshot(page, "console-add-pc");

    // The PC types the code as shown; the dialog notices by itself.
    const answer = await rpc<{ success: boolean; pc_id: string }>(backend, "register_pc_client", {
      p_registration_code: shown,
      p_pc_name: "거실-PC",
      p_machine_id: device.machineId,
    });
    expect(answer.success).toBe(true);
    device.pcId = answer.pc_id;
    await rpc(backend, "client_heartbeat", deviceArgs());
    await dialog.getByText("등록되었습니다.", { exact: false }).waitFor({ timeout: 10_000 });
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await opener.evaluate((el) => el === document.activeElement)).toBe(true);
    const card = page.getByRole("listitem", { name: "거실-PC" });
    await card.waitFor();
    expect(await card.getByText("온라인").count()).toBe(1);
    // A new PC without rules is locked all day, and the list says so.
    expect(await card.getByTestId("pc-state").textContent()).toBe("잠금 · 오늘 규칙 없음");
    expect(await seriousViolations(page)).toEqual([]);
  });

  it("checks a day's rule in the week form and saves it with two windows", async () => {
    await page.getByRole("listitem", { name: "거실-PC" }).getByRole("button").first().click();
    // The PC has no zone yet: its day is the browser's.
    const weekday = new Date().getDay();
    const name = `${WEEKDAYS[weekday]}요일`;
    await page.getByRole("group", { name: "요일 선택" }).getByRole("button", { name: WEEKDAYS[weekday], exact: true }).click();
    await page.getByRole("button", { name: "규칙 만들기" }).click();
    await page.getByLabel("하루 사용 시간").fill("90");
    await page.getByRole("button", { name: "허용 시간 추가" }).click();
    await page.getByLabel("1번째 시작").fill("00:00");
    await page.getByLabel("1번째 끝").fill("12:00");
    await page.getByLabel("2번째 시작").fill("11:30");
    await page.getByLabel("2번째 끝").fill("24:00");
    await page.getByRole("button", { name: "주간 규칙 저장" }).click();
    await page.getByText(`${name} 1번째와 2번째 허용 시간이 겹칩니다.`).waitFor();
    expect((await state()).schedules).toEqual([]);
    await screenshot(page, "console-rules", true);

    await page.getByLabel("2번째 시작").fill("13:00");
    await page.getByRole("button", { name: "주간 규칙 저장" }).click();
    await page.getByText("주간 규칙을 저장했습니다.", { exact: false }).waitFor();

    const s = await state();
    expect(s.schedules).toEqual([expect.objectContaining({ weekday, enabled: true, daily_limit_minutes: 90 })]);
    expect(s.scheduleWindows.map((w) => `${w.start_time}-${w.end_time}`)).toEqual(["00:00:00-12:00:00", "13:00:00-24:00:00"]);
  });

  it("adds bonus minutes, locks for a while and switches the lock; the switch shows the service's value", async () => {
    await page.getByRole("tab", { name: "오늘" }).click();
    await page.getByRole("button", { name: "+30분" }).click();
    await page.getByText("오늘 사용 시간을 30분 늘렸습니다.").waitFor();
    expect((await state()).bonusTimes.map((b) => b.bonus_minutes)).toEqual([30]);

    const control = () =>
      rpc<{ pc: { forced_lock: boolean; forced_lock_until: string | null }; syncedAt: string }>(backend, "get_client_control_state", deviceArgs());
    const toggle = page.getByRole("switch");
    await page.getByRole("button", { name: "30분 잠그기" }).click();
    await page.getByText("30분 동안 PC를 잠갔습니다.").waitFor();
    const timed = await control();
    expect(timed.pc.forced_lock).toBe(true);
    const left = Date.parse(timed.pc.forced_lock_until ?? "") - Date.parse(timed.syncedAt);
    expect(left).toBeGreaterThan(25 * 60_000);
    expect(left).toBeLessThanOrEqual(30 * 60_000);
    await expect.poll(() => page.getByTestId("pc-state").textContent(), { timeout: 10_000 }).toMatch(/^잠금 · 보호자 잠금 \(오[전후] \d{1,2}:\d\d까지\)$/);
    await expect.poll(() => toggle.getAttribute("aria-checked"), { timeout: 10_000 }).toBe("true");
    await screenshot(page, "console-today", true);

    await toggle.click();
    await page.getByText("잠금을 풀었습니다.", { exact: false }).waitFor();
    expect((await control()).pc).toMatchObject({ forced_lock: false, forced_lock_until: null });
    await expect.poll(() => toggle.getAttribute("aria-checked"), { timeout: 10_000 }).toBe("false");
    await toggle.click();
    await page.getByText("PC를 잠갔습니다.", { exact: false }).waitFor();
    expect((await control()).pc.forced_lock).toBe(true);
    await toggle.click();
    await page.getByText("잠금을 풀었습니다.", { exact: false }).waitFor();
    expect((await control()).pc.forced_lock).toBe(false);
  });

  it("sets the PC's time zone, which the PC's state then carries", async () => {
    await page.getByRole("tab", { name: "설정" }).click();
    const form = page.getByRole("form", { name: "표준 시간대" });
    await form.getByLabel("표준 시간대").selectOption("Europe/Berlin");
    await form.getByRole("button", { name: "표준 시간대 저장" }).click();
    await page.getByText("표준 시간대를 바꿨습니다.", { exact: false }).waitFor();
    expect((await state()).pc.time_zone).toBe("Europe/Berlin");
  });

  it("shows the PC's usage against each day's goal and today's programs", async () => {
    await rpc(backend, "client_increment_usage_daily", { ...deviceArgs(), p_usage_date: todayKey(), p_minutes: 75 });
    const slot = new Date();
    slot.setMinutes(slot.getMinutes() - (slot.getMinutes() % 5), 0, 0);
    for (const [ago, process, domain] of [
      [0, "chrome.exe", "youtube.com"],
      [5, "minecraft.exe", null],
      [10, "minecraft.exe", null],
    ] as const) {
      if (slot.getTime() - ago * 60_000 < new Date(todayKey() + "T00:00:00").getTime()) continue;
      const at = new Date(slot.getTime() - ago * 60_000).toISOString();
      await rpc(backend, "client_insert_usage_log", {
        ...deviceArgs(),
        p_logged_at: at,
        p_logged_minute: at,
        p_process_name: process,
        p_window_title: domain ? "재미있는 영상 - YouTube" : "Minecraft",
        p_url: domain ? `https://${domain}/watch` : null,
        p_domain: domain,
      });
    }
    await page.getByRole("tab", { name: "사용 기록" }).click();
    await page.getByRole("table", { name: "최근 14일 사용 시간과 그날의 허용 시간" }).waitFor({ state: "attached" });
    expect(await page.locator(".chart-day").count()).toBe(14);
    await page.getByText("오늘 사용한 프로그램").waitFor();
    await screenshot(page, "console-usage", true);
  });

  it("answers a time request made through the device procedure; the grant reaches the PC as a bonus", async () => {
    const id = randomUUID();
    const asked = await rpc<{ success: boolean }>(backend, "client_request_time", {
      ...deviceArgs(),
      p_request_id: id,
      p_request_date: todayKey(),
      p_minutes: 30,
      p_message: "숙제 다 하고 게임 조금만 더 할게요",
    });
    expect(asked.success).toBe(true);

    await page.getByRole("button", { name: "내 PC 목록" }).click();
    const request = page.getByRole("region", { name: "시간 요청" });
    await request.getByText("30분 더 쓰고 싶어요").waitFor();
    await request.getByText("숙제 다 하고 게임 조금만 더 할게요", { exact: false }).waitFor();
    await screenshot(page, "console-time-request");

    await request.getByLabel("승인할 시간(분)").fill("45");
    await request.getByRole("button", { name: "승인" }).click();
    await page.getByText("시간 요청을 승인했습니다. 오늘 45분이 추가되었습니다.").waitFor();
    await expect.poll(() => page.getByRole("region", { name: "시간 요청" }).count()).toBe(0);

    const seen = await rpc<{ request: { status: string; granted_minutes: number } }>(backend, "client_get_time_request", deviceArgs());
    expect(seen.request).toMatchObject({ status: "granted", granted_minutes: 45 });
    expect((await state()).bonusTimes.map((b) => b.bonus_minutes)).toEqual([30, 45]);
    await page.getByRole("listitem", { name: "거실-PC" }).getByText("1시간 15분 / 2시간 45분", { exact: false }).waitFor();
    await screenshot(page, "console-pcs");

    // The answer is in the PC's request history.
    await page.getByRole("listitem", { name: "거실-PC" }).getByRole("button").first().click();
    await page.getByRole("tab", { name: "오늘" }).click();
    const history = page.locator(".history-row").first();
    await history.waitFor();
    expect(await history.textContent()).toMatch(/30분 요청.*승인 .*45분 추가/);
    await page.getByRole("button", { name: "내 PC 목록" }).click();
  });

  it("shows a second guardian none of the first one's PCs", async () => {
    await page.getByRole("button", { name: "로그아웃" }).click();
    await signIn(other.email, other.password);
    await page.getByText("아직 연결된 PC가 없습니다.", { exact: false }).waitFor();
    expect(await page.getByText("거실-PC").count()).toBe(0);
    await page.goto(`${server.url}#/pc/${device.pcId}/rules`);
    await page.getByText("이 PC를 찾을 수 없습니다.").waitFor();
    expect(await page.getByText("거실-PC").count()).toBe(0);
  });

  it("returns to sign-in with a message when the stored session can no longer be renewed", async () => {
    await page.evaluate(() => {
      const stored = JSON.parse(localStorage.getItem("norvik-console-session") ?? "{}") as Record<string, unknown>;
      localStorage.setItem(
        "norvik-console-session",
        JSON.stringify({ ...stored, expires_at: Math.floor(Date.now() / 1000) - 60, refresh_token: "used-up" }),
      );
    });
    await page.reload();
    await page.getByRole("alert").filter({ hasText: "로그인이 만료되었습니다. 다시 로그인해 주세요." }).waitFor();
    expect(await page.getByRole("button", { name: "로그인" }).count()).toBe(1);
  });
});
