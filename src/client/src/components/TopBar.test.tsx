// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { TopBar, type TopBarProps } from "./TopBar";

afterEach(cleanup);

const NOW = new Date(2026, 11, 15, 14, 7); // a Tuesday afternoon

function renderBar(props: Partial<TopBarProps> = {}) {
  const calls: string[] = [];
  render(
    <TopBar
      pcName="거실-PC"
      now={NOW}
      locked={false}
      onMinimise={() => calls.push("minimise")}
      onToggleMaximise={() => calls.push("maximise")}
      onClose={() => calls.push("close")}
      onStartDrag={() => calls.push("drag")}
      {...props}
    />,
  );
  return { calls, bar: screen.getByRole("banner") };
}

describe("TopBar", () => {
  it("shows the brand, the PC name, the date label and the clock", () => {
    const { bar } = renderBar();
    // The product's name as it is spelled everywhere else, not "NorVik".
    expect(bar.querySelector(".brand")?.textContent).toBe("Norvik");
    expect(bar.textContent).toContain("거실-PC");
    expect(bar.textContent).toContain("2026.12.15 (화)");
    expect(bar.textContent).toContain("오후 02:07");
  });

  it("turns a live clock's minute at a tick without a render, and lets go of the ticks when it goes", () => {
    let time = new Date(2026, 11, 15, 14, 7, 50);
    const listeners = new Set<() => void>();
    const follow = (listener: () => void) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    };
    const { bar } = renderBar({ liveClock: { now: () => time, follow } });
    const clock = bar.querySelector(".clock");
    expect(clock?.textContent).toBe("오후 02:07");
    time = new Date(2026, 11, 15, 14, 8, 5);
    for (const listener of listeners) listener();
    expect(clock?.textContent).toBe("오후 02:08");
    cleanup();
    expect(listeners.size).toBe(0);
  });

  it.each([null, ""])("shows 연결 준비 without a PC name (%o)", (pcName) => {
    const { bar } = renderBar({ pcName });
    expect(bar.textContent).toContain("연결 준비");
  });

  it("offers the three window buttons with their tooltips", () => {
    const { calls } = renderBar();
    for (const [title, call] of [["최소화", "minimise"], ["최대화", "maximise"], ["종료", "close"]] as const) {
      const button = screen.getByRole("button", { name: title });
      expect(button.getAttribute("title")).toBe(title);
      fireEvent.click(button);
      expect(calls.at(-1)).toBe(call);
    }
    expect(calls).not.toContain("drag");
  });

  it("drags on a primary press anywhere but the buttons", () => {
    const { calls, bar } = renderBar();
    fireEvent.pointerDown(bar, { button: 0 });
    fireEvent.pointerDown(screen.getByText("Norvik"), { button: 0 });
    fireEvent.pointerDown(bar, { button: 2 });
    fireEvent.pointerDown(screen.getByRole("button", { name: "종료" }), { button: 0 });
    fireEvent.pointerDown(screen.getByRole("button", { name: "최소화" }).firstElementChild!, { button: 0 });
    expect(calls).toEqual(["drag", "drag"]);
  });

  it("has no buttons and does not drag when locked", () => {
    const { calls, bar } = renderBar({ locked: true });
    expect(screen.queryAllByRole("button")).toHaveLength(0);
    fireEvent.pointerDown(bar, { button: 0 });
    expect(calls).toEqual([]);
  });
});
