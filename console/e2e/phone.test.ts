// The console on a 390 × 844 phone against the local stand-in: each PC's state
// line from the PC's own decision, the week edited with presets and saved once
// (and what the PC then receives), the unsaved-edits question, a child's tick
// arriving without a reload, a tab that recovers after the service was away,
// and axe-core on every screen.
import { randomUUID } from "node:crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { seriousViolations } from "./support/axe";
import { openBrowser, screenshot, type BrowserSession } from "./support/browser";
import { backendSettings, BUILD_DIR } from "./support/paths";
import { admin, guardianRpc, guardianToken, noonZone, rpc, type NoonZone } from "./support/service";
import { serveFolder, type StaticServer } from "./support/staticServer";

const backend = backendSettings();
const PHONE = { width: 390, height: 844 };
// The list's refresh period plus a margin.
const REFRESH_WAIT = 25_000;

interface Device {
  pcId: string;
  machineId: string;
}

interface ClientState {
  schedules: Array<{ id: string; weekday: number; enabled: boolean; daily_limit_minutes: number }>;
  scheduleWindows: Array<{ schedule_id: string; start_time: string; end_time: string }>;
}

describe("guardian console on a phone", () => {
  const run = randomUUID().slice(0, 8);
  const guardian = { email: `dad-${run}@example.com`, password: `pw-${run}-dad` };
  let token: string;
  let noon: NoonZone;
  let server: StaticServer;
  let session: BrowserSession;
  let page: Page;
  const pcs: Record<string, Device> = {};

  const g = <T = unknown>(fn: string, args: Record<string, unknown> = {}) => guardianRpc<T>(backend, token, fn, args);
  const deviceArgs = (d: Device) => ({ p_pc_id: d.pcId, p_machine_id: d.machineId });

  async function pair(name: string): Promise<Device> {
    const code = await g<{ code: string }>("guardian_create_registration_code");
    const machineId = randomUUID();
    const answer = await rpc<{ pc_id: string }>(backend, "register_pc_client", {
      p_registration_code: code.code,
      p_pc_name: name,
      p_machine_id: machineId,
    });
    const device = { pcId: answer.pc_id, machineId };
    await g("guardian_set_time_zone", { p_pc_id: device.pcId, p_time_zone: noon.zone });
    await rpc(backend, "client_heartbeat", deviceArgs(device));
    return device;
  }

  const rule = (d: Device, windows: Array<[string, string]>, limit = 240) =>
    g("guardian_set_schedule", {
      p_pc_id: d.pcId,
      p_weekday: noon.weekday,
      p_enabled: true,
      p_daily_limit_minutes: limit,
      p_windows: windows.map(([start_time, end_time]) => ({ start_time, end_time })),
    });

  async function expectNoSeriousViolations(screen: string) {
    expect({ screen, violations: await seriousViolations(page) }).toEqual({ screen, violations: [] });
  }

  beforeAll(async () => {
    admin(backend, "create-guardian", guardian.email, guardian.password);
    token = await guardianToken(backend, guardian.email, guardian.password);
    noon = noonZone(new Date((await g<{ now: string }>("guardian_service_time")).now));
    pcs.open = await pair("공부방-PC");
    await rule(pcs.open, [["11:00", "14:00"]]);
    pcs.later = await pair("거실-PC");
    await rule(pcs.later, [["16:00", "18:00"]]);
    pcs.none = await pair("새-PC");
    pcs.locked = await pair("안방-PC");
    await rule(pcs.locked, [["11:00", "14:00"]]);
    await g("guardian_set_forced_lock", { p_pc_id: pcs.locked.pcId, p_forced_lock: true });
    server = await serveFolder(BUILD_DIR);
    session = await openBrowser(PHONE);
    page = session.page;
  });

  afterAll(async () => {
    await session?.close();
    await server?.close();
  });

  it("signs in, and moves the focus to the error after a failed attempt", async () => {
    await page.goto(server.url);
    await expectNoSeriousViolations("sign-in");
    await page.getByLabel("이메일").fill(guardian.email);
    await page.getByLabel("비밀번호").fill("wrong");
    await page.getByRole("button", { name: "로그인" }).click();
    const alert = page.getByRole("alert").filter({ hasText: "이메일 또는 비밀번호가 올바르지 않습니다." });
    await alert.waitFor();
    expect(await alert.evaluate((el) => el === document.activeElement)).toBe(true);
    await page.getByLabel("비밀번호").fill(guardian.password);
    await page.getByRole("button", { name: "로그인" }).click();
    await page.getByRole("heading", { name: "내 PC" }).waitFor();
  });

  it("states each PC's state now and until when, as the PC decides it", async () => {
    const line = (name: string) => page.getByRole("listitem", { name }).getByTestId("pc-state");
    await expect.poll(() => line("공부방-PC").textContent(), { timeout: REFRESH_WAIT }).toMatch(/^사용 가능 · 오후 2:00까지 \((\d+시간 )?\d+분 남음\)$|^사용 가능 · 오후 2:00까지 \(\d시간 남음\)$/);
    expect(await line("거실-PC").textContent()).toBe("잠금 · 허용 시간이 아님 (오후 4:00부터)");
    expect(await line("새-PC").textContent()).toBe("잠금 · 오늘 규칙 없음");
    expect(await line("안방-PC").textContent()).toBe("잠금 · 보호자 잠금");
    // The list card's usage bar has a height, on every card.
    const heights = await page.locator(".pc-card .meter").evaluateAll((els) => els.map((el) => el.getBoundingClientRect().height));
    expect(heights.every((h) => h >= 8)).toBe(true);
    await expectNoSeriousViolations("list");
    await screenshot(page, "console-phone-pcs", true);
  });

  it("edits the week with presets and one save; the PC receives exactly that week", async () => {
    await page.getByRole("listitem", { name: "새-PC" }).getByRole("button").first().click();
    await page.getByRole("tab", { name: "주간 규칙" }).waitFor();
    // The week is loaded after the tab shows.
    await expect.poll(() => page.locator(".week-day", { hasText: "규칙 없음" }).count(), { timeout: 10_000 }).toBe(7);
    await expectNoSeriousViolations("rules");

    await page.getByRole("button", { name: "평일", exact: true }).click();
    await page.getByRole("button", { name: "규칙 만들기" }).click();
    await page.getByLabel("하루 사용 시간").fill("1시간 30분");
    await page.getByLabel("1번째 시작").fill("오후 4시");
    await page.getByLabel("1번째 끝").fill("21:30");
    await page.getByRole("button", { name: "주말", exact: true }).click();
    await page.getByRole("button", { name: "규칙 만들기" }).click();
    await page.getByLabel("하루 사용 시간").fill("3시간");
    await page.getByLabel("1번째 시작").fill("10:00");
    await page.getByLabel("1번째 끝").fill("오후 8시 30분");
    const summary = page.getByRole("region", { name: "저장" }).locator(".summary-list li");
    await expect.poll(() => summary.count(), { timeout: 5000 }).toBe(7);
    expect(await summary.first().textContent()).toBe("월요일: 1시간 30분 · 16:00–21:30");
    await screenshot(page, "console-phone-rules", true);

    // Leaving with unsaved edits asks first; staying keeps them.
    const asked: string[] = [];
    page.once("dialog", (d) => {
      asked.push(d.message());
      void d.dismiss();
    });
    await page.getByRole("tab", { name: "오늘" }).click();
    expect(asked).toEqual(["저장하지 않은 변경이 있습니다. 저장하지 않고 나갈까요?"]);
    expect(await page.getByRole("tab", { name: "주간 규칙" }).getAttribute("aria-selected")).toBe("true");
    expect(await summary.count()).toBe(7);

    await page.getByRole("button", { name: "주간 규칙 저장" }).click();
    await page.getByText("주간 규칙을 저장했습니다.", { exact: false }).waitFor();

    const state = await rpc<ClientState>(backend, "get_client_state", { ...deviceArgs(pcs.none!), p_target_date: noon.day });
    const week = state.schedules
      .map((s) => ({
        weekday: s.weekday,
        enabled: s.enabled,
        limit: s.daily_limit_minutes,
        windows: state.scheduleWindows.filter((w) => w.schedule_id === s.id).map((w) => `${w.start_time}-${w.end_time}`),
      }))
      .sort((a, b) => a.weekday - b.weekday);
    const weekend = { enabled: true, limit: 180, windows: ["10:00:00-20:30:00"] };
    const weekday = { enabled: true, limit: 90, windows: ["16:00:00-21:30:00"] };
    expect(week).toEqual([0, 1, 2, 3, 4, 5, 6].map((d) => ({ weekday: d, ...(d === 0 || d === 6 ? weekend : weekday) })));

    // Saved: moving on asks nothing.
    page.once("dialog", (d) => {
      asked.push(d.message());
      void d.dismiss();
    });
    await page.getByRole("tab", { name: "오늘" }).click();
    await page.getByRole("heading", { name: "오늘 사용 시간" }).waitFor();
    expect(asked).toHaveLength(1);
  });

  it("warns before extra minutes that would unlock nothing", async () => {
    await page.getByRole("button", { name: "내 PC 목록" }).click();
    await page.getByRole("listitem", { name: "안방-PC" }).getByRole("button").first().click();
    await page.getByRole("tab", { name: "오늘" }).click();
    await page.getByRole("button", { name: "+30분" }).click();
    await page.getByText("보호자 잠금이 켜져 있어 추가 시간을 줘도 PC는 잠긴 채로 있습니다.").waitFor();
    expect(await rpc<{ bonusTimes: unknown[] }>(backend, "get_client_state", { ...deviceArgs(pcs.locked!), p_target_date: noon.day })).toMatchObject({
      bonusTimes: [],
    });
    await expectNoSeriousViolations("today");
    await screenshot(page, "console-phone-today", true);
  });

  it("shows the child's tick without a reload", async () => {
    const item = await g<{ id: string }>("guardian_add_checklist_item", { p_pc_id: pcs.locked!.pcId, p_title: "수학 숙제 두 쪽 풀기", p_sort_order: 1 });
    await page.getByRole("tab", { name: "체크리스트" }).click();
    const row = page.getByRole("listitem", { name: "수학 숙제 두 쪽 풀기" });
    await row.getByRole("img", { name: "미완료", exact: true }).waitFor({ timeout: REFRESH_WAIT });
    await rpc(backend, "client_complete_checklist", {
      ...deviceArgs(pcs.locked!),
      p_checklist_item_id: item.id,
      p_target_date: noon.day,
      p_completed: true,
    });
    await row.getByRole("img", { name: "완료", exact: true }).waitFor({ timeout: REFRESH_WAIT });
    // The title stays on one line on a phone, not one syllable per line.
    const title = row.locator(".check-title");
    const box = await title.boundingBox();
    const lineHeight = await title.evaluate((el) => parseFloat(getComputedStyle(el).lineHeight) || 24);
    expect(box!.height).toBeLessThan(lineHeight * 2);
    await expectNoSeriousViolations("checklist");
  });

  it("recovers a tab by itself after the service was away, with one notice meanwhile", async () => {
    await page.getByRole("tab", { name: "이벤트" }).click();
    await page.getByRole("heading", { name: "이벤트" }).waitFor();
    await page.route("**/rest/v1/rpc/**", (route) => route.abort("connectionrefused"));
    const notice = page.getByRole("alert").filter({ hasText: "서비스에 연결할 수 없습니다" });
    await notice.waitFor({ timeout: REFRESH_WAIT });
    expect(await page.getByRole("alert").count()).toBe(1);
    expect(await page.getByRole("button", { name: "다시 시도" }).count()).toBe(1);
    await page.unroute("**/rest/v1/rpc/**");
    await notice.waitFor({ state: "detached", timeout: REFRESH_WAIT });
    await page.getByText("기록된 이벤트가 없습니다.").waitFor();

    // The retry button brings it back at once.
    await page.route("**/rest/v1/rpc/**", (route) => route.abort("connectionrefused"));
    await page.getByRole("tab", { name: "설정" }).click();
    await notice.waitFor({ timeout: REFRESH_WAIT });
    await page.unroute("**/rest/v1/rpc/**");
    await page.getByRole("button", { name: "다시 시도" }).click();
    await notice.waitFor({ state: "detached", timeout: 5000 });
  });

  it("scrolls the tab strip with a hint, moves between tabs with the arrow keys, and keeps 44-pixel targets", async () => {
    const strip = page.getByRole("tablist");
    const overflow = await strip.evaluate((el) => el.scrollWidth > el.clientWidth);
    expect(overflow).toBe(true);
    expect(await page.locator(".tabs-hint").isVisible()).toBe(true);
    await page.getByRole("tab", { name: "설정" }).focus();
    await page.keyboard.press("ArrowLeft");
    expect(await page.getByRole("tab", { name: "이벤트" }).evaluate((el) => el === document.activeElement)).toBe(true);
    expect(await page.getByRole("tab", { name: "이벤트" }).getAttribute("aria-controls")).toBe("panel-events");
    const small = await page.locator('button:visible, input:not([type="checkbox"]):visible, select:visible').evaluateAll((els) =>
      els
        .map((el) => ({ text: el.textContent || el.getAttribute("aria-label") || el.tagName, box: el.getBoundingClientRect() }))
        .filter(({ box }) => box.height < 44 && box.width > 0)
        .map(({ text }) => text),
    );
    expect(small).toEqual([]);
    await expectNoSeriousViolations("events");
    await page.getByRole("tab", { name: "설정" }).click();
    await expectNoSeriousViolations("settings");
  });

  it("shows usage as bars with values and as a table for screen readers", async () => {
    await page.getByRole("tab", { name: "사용 기록" }).click();
    const table = page.getByRole("table", { name: "최근 14일 사용 시간과 그날의 허용 시간" });
    await table.waitFor({ state: "attached" });
    expect(await table.getByRole("row").count()).toBe(15);
    expect(await page.locator(".chart-value").count()).toBe(14);
    // Dates stay on one line.
    const heights = await page.locator(".chart-label").evaluateAll((els) => els.map((el) => el.getBoundingClientRect().height));
    expect(Math.max(...heights)).toBeLessThan(20);
    await expectNoSeriousViolations("usage");
    await screenshot(page, "console-phone-usage", true);
  });
});
