// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { ControllerState } from "../controller";
import { CONFIG, policyState, recordedActions, viewOf } from "./fixtures";
import { Screens } from "./Screens";
import { LOCKED_SETUP_TEXT } from "./SetupScreen";

afterEach(cleanup);

function show(view: ControllerState, exitResult?: "approved" | "rejected" | "stopped") {
  const actions = recordedActions(exitResult);
  const { container } = render(<Screens view={view} actions={actions} shell={null} />);
  return { actions, root: container.firstElementChild as HTMLElement };
}

const allowedView = (patch: Partial<ControllerState> = {}) =>
  viewOf({ config: CONFIG, state: policyState({ limit: 120, used: 30 }), ...patch });

describe("Screens", () => {
  it("shows only the loading text while loading", () => {
    const { root } = show(viewOf({ loading: true }));
    expect(root.textContent).toBe("Norvik을 준비하는 중입니다.");
    expect(screen.queryByRole("banner")).toBeNull();
  });

  it("shows the setup screen, locked, before registration and sends the trimmed, upper-cased code", () => {
    const { actions, root } = show(viewOf({ config: null }));
    expect(root.className).toBe("client-shell locked");
    expect(screen.getByRole("heading", { name: "이 PC를 연결해요" })).toBeTruthy();
    expect(screen.getByRole("banner").textContent).toContain("연결 준비");
    fireEvent.input(screen.getByLabelText("PC 이름"), { target: { value: "  거실-PC  " } });
    fireEvent.input(screen.getByLabelText("등록번호"), { target: { value: " pc-ab12-cd34\t" } });
    fireEvent.submit(screen.getByRole("button", { name: "연결하기" }).closest("form")!);
    expect(actions.calls).toEqual([["registerPc", "거실-PC", "PC-AB12-CD34"]]);
  });

  it("keeps the setup screen of an enrolled, unregistered PC locked: no window buttons, no drag, registration only", () => {
    const { actions, root } = show(viewOf({ config: null, enrolled: true, exitRequested: true }));
    expect(root.className).toBe("client-shell locked");
    expect(screen.getByText(LOCKED_SETUP_TEXT)).toBeTruthy();
    for (const name of ["최소화", "최대화", "종료"]) expect(screen.queryByRole("button", { name })).toBeNull();
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.pointerDown(screen.getByRole("banner"), { button: 0 });
    fireEvent.input(screen.getByLabelText("PC 이름"), { target: { value: "거실-PC" } });
    fireEvent.input(screen.getByLabelText("등록번호"), { target: { value: "pc-ab12-cd34" } });
    fireEvent.submit(screen.getByRole("button", { name: "연결하기" }).closest("form")!);
    expect(actions.calls).toEqual([["registerPc", "거실-PC", "PC-AB12-CD34"]]);
  });

  it("shows the registration error in the red box", () => {
    show(viewOf({ config: null, errorText: "등록번호가 만료되었습니다." }));
    expect(screen.getByRole("alert").textContent).toBe("등록번호가 만료되었습니다.");
  });

  it("turns the setup screen's close into an exit request, and opens no dialog without a registration", () => {
    const { actions } = show(viewOf({ config: null, exitRequested: true, warningOpen: true }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "종료" }));
    return expect.poll(() => actions.calls).toEqual([["requestExit"]]);
  });

  it("shows the dashboard when allowed, with the banner and the exit on close", () => {
    const { actions, root } = show(allowedView({ errorText: "네트워크 연결이 불안정합니다." }));
    expect(root.className).toBe("client-shell");
    expect(screen.getByRole("img", { name: "오늘 사용 시간 30분" })).toBeTruthy();
    expect(screen.getByRole("status").textContent).toContain("네트워크 연결이 불안정합니다.");
    fireEvent.click(screen.getByRole("button", { name: "종료" }));
    fireEvent.click(screen.getByRole("button", { name: "일시정지" }));
    expect(actions.calls).toEqual([["requestExit"], ["pause"]]);
  });

  it("drags from the dashboard's bar through the host when the page has no shell functions", async () => {
    const { actions } = show(allowedView());
    fireEvent.pointerDown(screen.getByRole("banner"), { button: 0 });
    await expect.poll(() => actions.calls).toEqual([["startWindowDrag"]]);
  });

  it("shows the pause screen, locked, with resume, log off and shut down", () => {
    const { actions, root } = show(allowedView({ paused: true }));
    expect(root.className).toBe("client-shell locked");
    expect(screen.getByRole("heading", { name: "일시정지 중입니다." })).toBeTruthy();
    expect(within(screen.getByRole("banner")).queryAllByRole("button")).toHaveLength(0);
    fireEvent.pointerDown(screen.getByRole("banner"), { button: 0 });
    fireEvent.click(screen.getByRole("button", { name: "다시 사용" }));
    fireEvent.click(screen.getByRole("button", { name: "로그아웃" }));
    fireEvent.click(screen.getByRole("button", { name: "종료" }));
    expect(actions.calls).toEqual([["resume"], ["logout"], ["shutdown"]]);
  });

  it("shows the lock screen with the reason's heading, the day's use and the checklist", () => {
    const items = [{ id: "i1", title: "숙제하기" }];
    const view = viewOf({ config: CONFIG, state: policyState({ limit: 120, used: 150, items }) });
    expect(view.decision.reason).toBe("DAILY_LIMIT_EXCEEDED");
    const { actions, root } = show(view);
    expect(root.className).toBe("client-shell locked");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("오늘 사용 가능 시간이 모두 끝났습니다.");
    expect(root.textContent).toContain("오늘 사용 시간은 2시간 30분 / 2시간 30분입니다.");
    expect(within(screen.getByRole("banner")).queryAllByRole("button")).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: /숙제하기/ }));
    fireEvent.click(screen.getByRole("button", { name: "컴퓨터 종료" }));
    return expect.poll(() => actions.calls).toEqual([["toggleChecklistItem", items[0], true], ["shutdown"]]);
  });

  it("lays the warning above the exit dialog and keeps the rest out of reach", () => {
    const view = allowedView({
      state: policyState({ limit: 61, used: 60 }),
      exitRequested: true,
      warningOpen: true,
      warningMinutes: 1,
    });
    const { actions } = show(view);
    const warning = screen.getByRole("alertdialog", { name: "사용시간이 1분 남았습니다." });
    const exit = screen.getByRole("dialog", { hidden: true });
    expect(exit.compareDocumentPosition(warning) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(exit.closest("[inert]")).not.toBeNull();
    expect(warning.closest("[inert]")).toBeNull();
    expect(document.querySelector(".screen")?.hasAttribute("inert")).toBe(true);
    expect(document.activeElement?.textContent).toBe("확인");
    fireEvent.click(within(warning).getByRole("button", { name: "확인" }));
    expect(actions.calls).toEqual([["closeWarning"]]);
  });

  it("shows the failure text only for a refused sign-in", async () => {
    show(allowedView({ exitRequested: true }), "stopped");
    fireEvent.submit(screen.getByRole("button", { name: "인증 후 종료" }).closest("form")!);
    await expect.poll(() => screen.getByRole("button", { name: "인증 후 종료" }).hasAttribute("disabled")).toBe(false);
    expect(screen.queryByText("관리자 인증에 실패했습니다.")).toBeNull();
  });
});
