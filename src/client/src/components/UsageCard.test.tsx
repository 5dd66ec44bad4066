// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { UsageCard } from "./UsageCard";
import { ringPercent } from "./UsageRing";

afterEach(cleanup);

function ringFill(): string {
  return screen.getByRole("img").style.getPropertyValue("--ring-fill");
}

describe("ringPercent", () => {
  it.each([
    [0, 0, 0],
    [30, 0, 100], // a goal of 0 counts as 1
    [60, 120, 50],
    [150, 120, 100],
    [-5, 120, 0],
    [Number.NaN, 120, 0],
  ])("used %s of goal %s fills %s %%", (used, goal, percent) => {
    expect(ringPercent(used, goal)).toBe(percent);
  });
});

describe("UsageCard", () => {
  it("shows an empty ring and zero durations for a goal of 0 with nothing used", () => {
    render(<UsageCard used={0} goal={0} remaining={0} onPause={() => undefined} />);
    expect(ringFill()).toBe("0%");
    expect(screen.getByRole("img", { name: "오늘 사용 시간 0분" })).toBeTruthy();
    expect(screen.getByText("/ 0분")).toBeTruthy();
    expect(screen.getAllByText("0분").length).toBeGreaterThanOrEqual(3); // centre, used line, remaining line
  });

  it("fills the ring completely, never beyond, when used passes the goal", () => {
    render(<UsageCard used={150} goal={120} remaining={0} onPause={() => undefined} />);
    expect(ringFill()).toBe("100%");
    expect(screen.getByRole("img", { name: "오늘 사용 시간 2시간 30분" })).toBeTruthy();
    expect(screen.getByText("/ 2시간")).toBeTruthy();
  });

  it("shows used and remaining as durations and pauses on its button", () => {
    let paused = 0;
    render(<UsageCard used={75} goal={120} remaining={45} onPause={() => paused++} />);
    expect(ringFill()).toBe("62.5%");
    expect(screen.getByText("사용 시간").closest("div")?.textContent).toContain("1시간 15분");
    expect(screen.getByText("잔여 시간").closest("div")?.textContent).toContain("45분");
    fireEvent.click(screen.getByRole("button", { name: "일시정지" }));
    expect(paused).toBe(1);
  });
});
