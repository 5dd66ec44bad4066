// Program and site groups on a 390 × 844 phone against the local stand-in: a
// guardian makes a group with a daily limit from what the PC used, the PC's
// state carries exactly that group, and the seconds the PC reports through
// its own procedure show on the usage page against the limit.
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

interface ClientState {
  programGroups: Array<{ id: string; name: string; mode: string; limits: unknown[]; members: unknown[] }>;
  programUsage: Array<{ group_id: string; usage_date: string; used_seconds: number }>;
}

describe("program groups on a phone", () => {
  const run = randomUUID().slice(0, 8);
  const guardian = { email: `mom-${run}@example.com`, password: `pw-${run}-mom` };
  const device = { pcId: "", machineId: randomUUID() };
  const deviceArgs = () => ({ p_pc_id: device.pcId, p_machine_id: device.machineId });
  let token: string;
  let noon: NoonZone;
  let serviceNow: Date;
  let server: StaticServer;
  let session: BrowserSession;
  let page: Page;

  const g = <T = unknown>(fn: string, args: Record<string, unknown> = {}) => guardianRpc<T>(backend, token, fn, args);
  const state = () => rpc<ClientState>(backend, "get_client_state", { ...deviceArgs(), p_target_date: noon.day });
  const card = () => page.getByRole("region", { name: "게임" });

  /** The controls a thumb cannot hit: under 44 pixels high. */
  const smallTargets = () =>
    page.locator('button:visible, input:not([type="checkbox"]):visible, select:visible').evaluateAll((els) =>
      els
        .map((el) => ({ text: el.textContent || el.getAttribute("aria-label") || el.tagName, box: el.getBoundingClientRect() }))
        .filter(({ box }) => box.height < 44 && box.width > 0)
        .map(({ text }) => text),
    );
  const sideways = () => page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);

  beforeAll(async () => {
    admin(backend, "create-guardian", guardian.email, guardian.password);
    token = await guardianToken(backend, guardian.email, guardian.password);
    serviceNow = new Date((await g<{ now: string }>("guardian_service_time")).now);
    noon = noonZone(serviceNow);
    const code = await g<{ code: string }>("guardian_create_registration_code");
    const answer = await rpc<{ pc_id: string }>(backend, "register_pc_client", {
      p_registration_code: code.code,
      p_pc_name: "아이-PC",
      p_machine_id: device.machineId,
    });
    device.pcId = answer.pc_id;
    await g("guardian_set_time_zone", { p_pc_id: device.pcId, p_time_zone: noon.zone });
    await rpc(backend, "client_heartbeat", deviceArgs());
    // What the PC ran in the last minutes, one activity row a minute.
    const rows: Array<[number, string, string | null]> = [
      [2, "Minecraft.exe", null],
      [3, "Minecraft.exe", null],
      [4, "Minecraft.exe", null],
      [5, "chrome.exe", "www.youtube.com"],
    ];
    for (const [minutesAgo, process, domain] of rows) {
      const at = new Date(Math.floor((serviceNow.getTime() - minutesAgo * 60_000) / 60_000) * 60_000);
      await rpc(backend, "client_insert_usage_log", {
        ...deviceArgs(),
        p_logged_at: at.toISOString(),
        p_logged_minute: at.toISOString(),
        p_process_name: process,
        p_window_title: "",
        p_url: domain ? `https://${domain}/` : null,
        p_domain: domain,
      });
    }
    server = await serveFolder(BUILD_DIR);
    session = await openBrowser(PHONE);
    page = session.page;
  });

  afterAll(async () => {
    await session?.close();
    await server?.close();
  });

  it("makes a group with a daily limit from a suggestion and a typed site; the PC receives exactly that", async () => {
    await page.goto(server.url);
    await page.getByLabel("이메일").fill(guardian.email);
    await page.getByLabel("비밀번호").fill(guardian.password);
    await page.getByRole("button", { name: "로그인" }).click();
    await page.getByRole("listitem", { name: "아이-PC" }).getByRole("button").first().click();
    await page.getByRole("tab", { name: "프로그램" }).click();
    await page.getByText("아직 그룹이 없습니다.", { exact: false }).waitFor();

    await page.getByLabel("그룹 이름").fill("게임");
    await page.getByRole("button", { name: "그룹 만들기" }).click();
    await page.getByText('"게임" 그룹을 만들었습니다.', { exact: false }).waitFor();
    // The new group opens by itself, limited by default.
    expect(await card().getByRole("button", { name: "하루 제한", exact: true }).getAttribute("aria-pressed")).toBe("true");

    await card().getByLabel("하루 제한", { exact: true }).fill("1시간");
    await card().getByRole("button", { name: "제한 저장" }).click();
    await page.getByText('"게임" 그룹의 제한을 저장했습니다.', { exact: false }).waitFor();

    // What the PC used, most first: Minecraft's three minutes before the browser's one.
    const suggested = card().locator(".suggestions .member-value");
    await expect.poll(() => suggested.allTextContents()).toEqual(["minecraft.exe", "chrome.exe", "youtube.com"]);
    await card().getByRole("button", { name: "minecraft.exe 추가" }).click();
    await card().locator(".member-list").getByText("minecraft.exe").waitFor();
    // Once in the group it is no longer offered.
    expect(await card().getByRole("button", { name: "minecraft.exe 추가" }).count()).toBe(0);

    // A site typed as an address, with a space by mistake first.
    const field = card().getByLabel("프로그램 또는 사이트");
    await field.fill("you tube.com");
    await card().getByRole("button", { name: "추가", exact: true }).click();
    await page.getByRole("alert").filter({ hasText: "사이트는 youtube.com처럼" }).waitFor();
    await field.fill("https://WWW.YouTube.com/watch?v=1");
    await card().getByRole("button", { name: "추가", exact: true }).click();
    await card().locator(".member-list").getByText("youtube.com").waitFor();

    expect(await sideways()).toBe(0);
    expect(await smallTargets()).toEqual([]);
    expect(await seriousViolations(page)).toEqual([]);
    await screenshot(page, "console-phone-programs", true);

    const s = await state();
    expect(s.programGroups).toEqual([
      {
        id: expect.any(String),
        name: "게임",
        mode: "limit",
        limits: [0, 1, 2, 3, 4, 5, 6].map((weekday) => ({ weekday, daily_limit_minutes: 60 })),
        members: [
          { kind: "program", value: "minecraft.exe" },
          { kind: "site", value: "youtube.com" },
        ],
      },
    ]);
    expect(s.programUsage).toEqual([]);
  });

  it("shows the minutes the PC reported for the group against its limit", async () => {
    const [group] = (await state()).programGroups;
    for (const seconds of [540, 60]) {
      await rpc(backend, "client_increment_group_usage", {
        ...deviceArgs(),
        p_usage_date: noon.day,
        p_group_id: group!.id,
        p_seconds: seconds,
        p_request_id: randomUUID(),
      });
    }
    await page.getByRole("tab", { name: "사용 기록" }).click();
    const usage = page.getByRole("region", { name: "오늘 그룹별 사용 시간" });
    await usage.getByText("10분 / 1시간").waitFor();
    expect(await usage.locator(".group-usage").getByText("게임").count()).toBe(1);
    // What is left, reckoned by the rule the PC uses.
    expect(await usage.locator(".group-usage .group-left").allTextContents()).toEqual(["50분 남음"]);
    // The week's table: today's column last, the days before without use.
    const cells = await usage.getByRole("table", { name: "최근 7일 그룹별 사용 시간 (분)" }).getByRole("row", { name: /게임/ }).locator("td").allTextContents();
    expect(cells).toEqual(["0", "0", "0", "0", "0", "0", "10"]);
    expect(await sideways()).toBe(0);
    expect(await seriousViolations(page)).toEqual([]);
    await screenshot(page, "console-phone-group-usage", true);
  });

  it("switches the group to always allowed, and the PC then gets no limits for it", async () => {
    await page.getByRole("tab", { name: "프로그램" }).click();
    await page.getByRole("button", { name: /^게임/ }).getByText("오늘 50분 남음").waitFor();
    await page.getByRole("button", { name: /^게임/ }).click();
    // An edited limit not yet saved: leaving asks first, and staying keeps it.
    await card().getByLabel("하루 제한", { exact: true }).fill("2시간");
    const asked: string[] = [];
    page.once("dialog", (d) => {
      asked.push(d.message());
      void d.dismiss();
    });
    await page.getByRole("tab", { name: "오늘" }).click();
    expect(asked).toEqual(["저장하지 않은 변경이 있습니다. 저장하지 않고 나갈까요?"]);
    expect(await card().getByLabel("하루 제한", { exact: true }).inputValue()).toBe("2시간");
    // The saved limit in other words is no change.
    await card().getByLabel("하루 제한", { exact: true }).fill("60");

    await card().getByRole("button", { name: "항상 허용", exact: true }).click();
    await page.getByText('"게임" 그룹을 항상 허용(으)로 바꿨습니다.', { exact: false }).waitFor();
    const [group] = (await state()).programGroups;
    expect([group!.mode, group!.limits]).toEqual(["always", []]);
    await page.getByRole("button", { name: /^게임/ }).getByText("오늘 항상 허용").waitFor();
    // The guardian's limits are kept for when the group is limited again.
    const listed = await g<Array<{ limits: unknown[] }>>("guardian_list_program_groups", { p_pc_id: device.pcId });
    expect(listed[0]!.limits).toHaveLength(7);
    page.once("dialog", (d) => {
      asked.push(d.message());
      void d.dismiss();
    });
    await page.getByRole("tab", { name: "오늘" }).click();
    await page.getByRole("heading", { name: "오늘 사용 시간" }).waitFor();
    expect(asked).toHaveLength(1);
  });
});
