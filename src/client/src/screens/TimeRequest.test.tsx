// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { ControllerState } from "../controller";
import { CONFIG, policyState, recordedActions, viewOf } from "./fixtures";
import { Screens } from "./Screens";

afterEach(cleanup);

function show(view: ControllerState) {
  const actions = recordedActions();
  render(<Screens view={view} actions={actions} shell={null} />);
  return actions;
}

const locked = (patch: Partial<ControllerState> = {}) =>
  viewOf({ config: CONFIG, state: policyState({ limit: 60, used: 60 }), ...patch });
const allowed = (used: number, patch: Partial<ControllerState> = {}) =>
  viewOf({ config: CONFIG, state: policyState({ limit: 120, used }), ...patch });
const ask = () => screen.queryByRole("button", { name: "시간 요청" });

describe("time request on the screens", () => {
  it.each([
    ["the lock screen", locked(), true],
    ["the dashboard with 9 minutes left", allowed(111), true],
    ["the dashboard with 10 minutes left", allowed(110), false],
    ["the pause screen", allowed(111, { paused: true }), false],
  ])("offers the request on %s: %s", (_label, view, offered) => {
    show(view);
    expect(ask() !== null).toBe(offered);
  });

  it("opens the dialog from the lock screen and sends the chosen amount with the message", () => {
    const actions = show(locked());
    fireEvent.click(ask()!);
    expect(actions.calls).toEqual([["openTimeRequest"]]);
    cleanup();

    const again = show(locked({ timeRequestDialogOpen: true }));
    const dialog = screen.getByRole("dialog", { name: "시간 요청" });
    expect(within(dialog).getByRole("radio", { name: "30분" })).toHaveProperty("checked", true);
    fireEvent.click(within(dialog).getByRole("radio", { name: "60분" }));
    fireEvent.input(within(dialog).getByLabelText("메시지 (선택)"), { target: { value: "영어 숙제 끝낼게요" } });
    fireEvent.submit(within(dialog).getByRole("button", { name: "요청 보내기" }).closest("form")!);
    fireEvent.click(within(dialog).getByRole("button", { name: "취소" }));
    expect(again.calls).toEqual([["requestTime", 60, "영어 숙제 끝낼게요"], ["closeTimeRequest"]]);
  });

  it("shows the service's refusal in the dialog", () => {
    show(locked({ timeRequestDialogOpen: true, timeRequestError: "오늘은 더 이상 시간을 요청할 수 없습니다." }));
    expect(screen.getByRole("alert").textContent).toBe("오늘은 더 이상 시간을 요청할 수 없습니다.");
  });

  it.each([
    ["waiting", { status: "pending", grantedMinutes: null }, "보호자에게 30분을 요청했습니다. 답을 기다리고 있습니다.", false],
    ["granted with another amount", { status: "granted", grantedMinutes: 45 }, "요청이 승인되었습니다: 45분", true],
    ["declined", { status: "declined", grantedMinutes: null }, "요청이 거절되었습니다", true],
  ] as const)("tells the child a request %s", (_label, answer, text, canAskAgain) => {
    const actions = show(locked({ timeRequest: { id: "r", minutes: 30, ...answer } }));
    expect(screen.getByText(text)).toBeTruthy();
    expect(ask() !== null).toBe(canAskAgain);
    const dismiss = screen.queryByRole("button", { name: "확인" });
    expect(dismiss !== null).toBe(canAskAgain);
    if (dismiss) {
      fireEvent.click(dismiss);
      expect(actions.calls).toEqual([["dismissTimeRequestAnswer"]]);
    }
  });

  it("shows a grant on the dashboard that it unlocked, without offering another request", () => {
    show(allowed(30, { timeRequest: { id: "r", minutes: 30, status: "granted", grantedMinutes: 30 } }));
    expect(screen.getByText("요청이 승인되었습니다: 30분")).toBeTruthy();
    expect(ask()).toBeNull();
  });
});
