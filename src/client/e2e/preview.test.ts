// The production build in preview mode (no host bridge): files in local
// storage, the service answered inside the browser.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { openBrowser, type BrowserSession } from "./support/browser";
import { pageLook, screenshot } from "./support/look";
import { PREVIEW_BUILD } from "./support/paths";
import { clientState, REGISTRATION } from "./support/policy";
import { stubService, type ServiceStub } from "./support/serviceStub";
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

const ITEMS = [
  { id: "item-1", title: "숙제하기", description: "수학 익힘책 2쪽" },
  { id: "item-2", title: "책 읽기" },
];

/** Opens the page; with a registration, it is in local storage before the interface starts. */
async function open(options: { registered?: boolean; state?: Record<string, unknown> } = {}) {
  session = await openBrowser();
  const { page } = session;
  const stub = await stubService(page);
  if (options.state) {
    const state = options.state;
    stub.rpc("get_client_state", () => ({ json: state }));
  }
  if (options.registered) {
    await page.addInitScript((config) => {
      if (!localStorage.getItem("norvik:config.json")) localStorage.setItem("norvik:config.json", config);
    }, JSON.stringify(REGISTRATION));
  }
  await page.goto(server.url);
  return { page, stub };
}

function policyEvents(stub: ServiceStub) {
  return stub.bodiesOf("client_log_policy_event").map((b) => ({ type: b.p_event_type, metadata: b.p_metadata }));
}

describe("preview mode", () => {
  it("registers with the trimmed name and upper-cased code; a close before that opens the exit dialog only after", async () => {
    const { page, stub } = await open();
    await page.getByRole("heading", { name: "이 PC를 연결해요" }).waitFor();
    expect(await page.getByText("연결 준비").isVisible()).toBe(true);
    const look = await pageLook(page);
    expect(look.rootClass).toBe("client-shell locked");
    expect(look.scrollsAtPageLevel).toBe(false);
    expect([look.bodyBackground, look.htmlBackground]).toEqual(["rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)"]);
    await screenshot(page, "setup");

    // Before registration a close request opens nothing.
    await page.getByRole("button", { name: "종료" }).click();
    expect(await page.getByRole("dialog").count()).toBe(0);

    stub.rpc("register_pc_client", () => ({ json: [{ success: false, message: "INVALID_CODE" }] }));
    await page.getByLabel("PC 이름").fill("  거실-PC  ");
    await page.getByLabel("등록번호").fill("  pc-ab12-cd34 ");
    await page.getByRole("button", { name: "연결하기" }).click();
    await page.getByRole("alert").filter({ hasText: "등록번호를 찾을 수 없습니다." }).waitFor();
    expect(stub.bodiesOf("register_pc_client")[0]).toMatchObject({
      p_pc_name: "거실-PC",
      p_registration_code: "PC-AB12-CD34",
    });

    stub.rpc("register_pc_client", () => ({
      json: [{ success: true, pc_id: "pc-e2e", guardian_id: "guardian-e2e", message: null }],
    }));
    stub.rpc("get_client_state", () => ({ json: clientState({ limit: 120, used: 0, items: ITEMS }) }));
    await page.getByRole("button", { name: "연결하기" }).click();

    const dialog = page.getByRole("dialog", { name: "관리자 인증" });
    await dialog.waitFor();
    await dialog.getByRole("button", { name: "취소" }).click();
    await page.getByRole("heading", { name: "오늘 사용 시간" }).waitFor();
    expect(await page.locator(".top-bar .pc-name").textContent()).toBe("거실-PC");
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("norvik:config.json") ?? "null") as unknown);
    expect(stored).toMatchObject({ pcId: "pc-e2e", guardianId: "guardian-e2e", pcName: "거실-PC" });
  });

  it("shows the dashboard, ticks a checklist item, pauses and resumes", async () => {
    const { page, stub } = await open({ registered: true, state: clientState({ limit: 120, used: 45, items: ITEMS }) });
    await page.getByRole("img", { name: "오늘 사용 시간 45분" }).waitFor();
    expect((await pageLook(page)).rootClass).toBe("client-shell");
    expect(await page.getByText("0 / 2").isVisible()).toBe(true);
    expect((await pageLook(page)).scrollsAtPageLevel).toBe(false);
    await screenshot(page, "dashboard");

    await page.getByRole("button", { name: /숙제하기/ }).click();
    await page.getByText("1 / 2").waitFor();
    await expect.poll(() => stub.bodiesOf("client_complete_checklist").length).toBe(1);
    expect(stub.bodiesOf("client_complete_checklist")[0]).toMatchObject({
      p_checklist_item_id: "item-1",
      p_completed: true,
    });

    await page.getByRole("button", { name: "일시정지" }).click();
    await page.getByRole("heading", { name: "일시정지 중입니다." }).waitFor();
    expect((await pageLook(page)).rootClass).toBe("client-shell locked");
    expect(await page.locator(".top-bar button").count()).toBe(0);
    expect(await page.getByRole("button", { name: /숙제하기/ }).getAttribute("aria-pressed")).toBe("true");
    expect((await pageLook(page)).scrollsAtPageLevel).toBe(false);
    await screenshot(page, "pause");

    await page.getByRole("button", { name: "로그아웃" }).click();
    await expect.poll(() => session?.console.includes("[Norvik] Logout requested.")).toBe(true);
    await page.getByRole("button", { name: "다시 사용" }).click();
    await page.getByRole("heading", { name: "오늘 사용 시간" }).waitFor();
    expect(await page.locator(".top-bar button").count()).toBe(3);
  });

  it("warns once one minute is left and closes the warning with 확인", async () => {
    const { page } = await open({ registered: true, state: clientState({ limit: 61, used: 60 }) });
    const warning = page.getByRole("alertdialog", { name: "사용시간이 1분 남았습니다." });
    await warning.waitFor();
    expect(await warning.getByText("곧 사용 시간이 종료됩니다. 하던 작업을 저장해 주세요.").isVisible()).toBe(true);
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("확인");
    await screenshot(page, "warning-dialog");
    await warning.getByRole("button", { name: "확인" }).press("Enter");
    await warning.waitFor({ state: "detached" });
    expect(await page.getByRole("button", { name: "일시정지" }).isEnabled()).toBe(true);
  });

  it("asks the guardian to sign in and refuses anyone else", async () => {
    const { page, stub } = await open({ registered: true, state: clientState({ limit: 120, used: 10 }) });
    stub.account("guardian@example.com", "right-password", "guardian-e2e");
    stub.guardian("guardian-e2e");
    stub.account("other@example.com", "other-password", "someone-else");
    await page.getByRole("img", { name: "오늘 사용 시간 10분" }).waitFor();

    await page.getByRole("button", { name: "종료" }).click();
    const dialog = page.getByRole("dialog", { name: "관리자 인증" });
    await dialog.waitFor();
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("exit-email");
    await screenshot(page, "exit-dialog");

    const attempts: Array<[string, string]> = [
      ["guardian@example.com", "wrong-password"],
      ["other@example.com", "other-password"],
    ];
    for (const [email, password] of attempts) {
      const before = policyEvents(stub).length;
      await page.getByLabel("관리자 ID").fill(email);
      await page.getByLabel("관리자 PW").fill(password);
      await page.keyboard.press("Enter");
      await expect.poll(() => policyEvents(stub).length).toBe(before + 1);
      await dialog.getByText("관리자 인증에 실패했습니다.").waitFor();
      expect(policyEvents(stub).at(-1)).toEqual({ type: "EXIT_AUTH_FAILED", metadata: { email } });
    }

    // Reopened, the fields are empty again.
    await dialog.getByRole("button", { name: "취소" }).click();
    await page.getByRole("button", { name: "종료" }).click();
    await dialog.waitFor();
    expect(await page.getByLabel("관리자 ID").inputValue()).toBe("");
    expect(await page.getByLabel("관리자 PW").inputValue()).toBe("");
    expect(await dialog.getByText("관리자 인증에 실패했습니다.").count()).toBe(0);

    await page.getByLabel("관리자 ID").fill("guardian@example.com");
    await page.getByLabel("관리자 PW").fill("right-password");
    await dialog.getByRole("button", { name: "인증 후 종료" }).click();
    await expect.poll(() => policyEvents(stub).at(-1)).toEqual({
      type: "EXIT_AUTH_SUCCEEDED",
      metadata: { email: "guardian@example.com" },
    });
    const rpcBodies = stub.requests.filter((r) => r.path.startsWith("/rest/")).map((r) => r.raw);
    expect(rpcBodies.join("\n")).not.toMatch(/password/);
  });

  it("locks under the guardian's forced lock, in one column when narrow and two when wide", async () => {
    const { page } = await open({
      registered: true,
      state: clientState({ limit: 120, used: 30, forcedLock: true, items: ITEMS }),
    });
    await page.getByRole("heading", { name: "보호자가 잠금 상태로 전환했습니다." }).waitFor();
    expect(await page.getByText("오늘 사용 시간은 30분 / 2시간입니다.").isVisible()).toBe(true);
    expect(await page.locator(".top-bar button").count()).toBe(0);
    const narrow = await columns(page);
    expect(narrow.sideBelowContent).toBe(true);
    expect((await pageLook(page)).scrollsAtPageLevel).toBe(false);
    await screenshot(page, "lock");

    await page.setViewportSize({ width: 1920, height: 1080 });
    const wide = await columns(page);
    expect(wide.sideBelowContent).toBe(false);
    expect(wide.sideWidth).toBeGreaterThanOrEqual(280);
    expect(wide.sideWidth).toBeLessThanOrEqual(360);
    const heading = await page.evaluate(() => parseFloat(getComputedStyle(document.querySelector("h1")!).fontSize));
    expect(heading).toBe(56);
    expect((await pageLook(page)).scrollsAtPageLevel).toBe(false);
    await screenshot(page, "lock-1920x1080");
  });

  it("offers the always-allowed programs once the day's limit is used up, naming them", async () => {
    const homework = { id: "g-hw", name: "숙제", mode: "always", limits: [], members: [{ kind: "program", value: "hwp.exe" }] };
    const { page } = await open({ registered: true, state: clientState({ limit: 60, used: 60, items: ITEMS, programGroups: [homework] }) });
    await page.getByRole("heading", { name: "오늘 사용 가능 시간이 모두 끝났습니다." }).waitFor();
    expect(await page.getByText("항상 허용된 프로그램(숙제)은 계속 쓸 수 있습니다.").isVisible()).toBe(true);
    const offer = page.getByRole("button", { name: "항상 허용된 프로그램 쓰기" });
    expect(await offer.isVisible()).toBe(true);
    expect((await pageLook(page)).scrollsAtPageLevel).toBe(false);
    await screenshot(page, "lock-always-allowed");
  });
});

async function columns(page: import("playwright-core").Page) {
  return page.evaluate(() => {
    const content = document.querySelector(".lock-content")!.getBoundingClientRect();
    const side = document.querySelector(".lock-side")!.getBoundingClientRect();
    return { sideBelowContent: side.top >= content.bottom, sideWidth: side.width };
  });
}
