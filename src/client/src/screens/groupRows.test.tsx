// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { dateKey, type ProgramGroup } from "../policy";
import { CONFIG, policyState, recordedActions, viewOf } from "./fixtures";
import { groupRows } from "./groupRows";
import { lockHeading } from "./lockHeading";
import { Screens } from "./Screens";

afterEach(cleanup);

// Every weekday the same, so the table means the same on any day the tests run.
const everyDay = (minutes: number) => [0, 1, 2, 3, 4, 5, 6].map((weekday) => ({ weekday, daily_limit_minutes: minutes }));
const games: ProgramGroup = { id: "g", name: "게임", mode: "limit", limits: everyDay(60), members: [{ kind: "program", value: "minecraft.exe" }] };

function viewWith(groups: ProgramGroup[], serviceSeconds = 0, localSeconds = 0) {
  const now = new Date();
  const day = dateKey(now);
  const state = {
    ...policyState({ limit: 120, used: 30, now }),
    programGroups: groups,
    programUsage: groups.map((g) => ({ group_id: g.id, usage_date: day, used_seconds: serviceSeconds })),
  };
  const used = Object.fromEntries(groups.map((g) => [g.id, localSeconds]));
  return viewOf({ config: CONFIG, state, clock: now, groupUsage: { pcId: CONFIG.pcId, day, used, pending: {} } });
}

describe("groupRows", () => {
  it.each<{ name: string; group: ProgramGroup; service?: number; local?: number; text: string; done: boolean }>([
    { name: "time left, whole minutes rounded down", group: games, service: 20 * 60 + 30, text: "39분 남음", done: false },
    { name: "this PC's count when it is ahead of the service's", group: games, service: 60, local: 50 * 60, text: "10분 남음", done: false },
    { name: "less than a minute left shows 0, never a minute more", group: games, service: 60 * 60 - 59, text: "0분 남음", done: false },
    { name: "used up names the group", group: games, service: 3600, text: "게임 사용 시간이 끝났습니다", done: true },
    { name: "no limit today", group: { ...games, limits: [] }, text: "제한 없음", done: false },
    { name: "always allowed", group: { ...games, mode: "always", limits: [] }, text: "항상 허용", done: false },
    { name: "blocked", group: { ...games, mode: "blocked", limits: [] }, text: "게임은(는) 사용할 수 없습니다", done: true },
  ])("$name", ({ group, service, local, text, done }) => {
    expect(groupRows(viewWith([group], service, local))).toEqual([{ id: group.id, name: group.name, text, done }]);
  });
});

describe("the child sees the groups", () => {
  it("the dashboard lists the groups with what is left, and shows no card without groups", () => {
    const { unmount, container } = render(<Screens view={viewWith([games], 30 * 60)} actions={recordedActions()} shell={null} />);
    const card = container.querySelector("section.group-card");
    expect(card?.querySelector("h2")?.textContent).toBe("프로그램별 사용 시간");
    expect(card?.textContent).toContain("게임");
    expect(card?.textContent).toContain("30분 남음");
    unmount();
    const empty = render(<Screens view={viewWith([])} actions={recordedActions()} shell={null} />);
    expect(empty.container.querySelector("section.group-card")).toBeNull();
  });

  it("the warning names the group", () => {
    render(<Screens view={{ ...viewWith([games]), warningOpen: true, warningMinutes: 1, warningGroup: "게임" }} actions={recordedActions()} shell={null} />);
    expect(screen.getByRole("alertdialog", { name: "게임 사용 시간이 1분 남았습니다." })).toBeTruthy();
  });

  it("a site under the lock screen is named with its reason", () => {
    const { decision: _allowed, ...base } = viewWith([games]);
    const siteLock = { groupId: "g", text: "게임 사용 시간이 끝났습니다", untilMs: base.clock.getTime() + 30_000 };
    const { container } = render(<Screens view={viewOf({ ...base, siteLock })} actions={recordedActions()} shell={null} />);
    expect(container.querySelector("h1")?.textContent).toBe("게임 사용 시간이 끝났습니다");
    // The child does not get the dashboard while the site is covered.
    expect(container.querySelector("section.group-card")).toBeNull();
    expect(lockHeading("SITE_NOT_ALLOWED")).toBe("허용되지 않은 사이트입니다.");
  });
});

describe("the lock screen offers the always-allowed programs", () => {
  const homework: ProgramGroup = { id: "hw", name: "숙제", mode: "always", limits: [], members: [{ kind: "program", value: "hwp.exe" }] };

  function lockView(over: { forcedLock?: boolean; lowered?: boolean; groups?: ProgramGroup[]; storedOnly?: boolean } = {}) {
    const now = new Date();
    const state = { ...policyState({ limit: 60, used: 60, now, forcedLock: over.forcedLock }), programGroups: over.groups ?? [homework, games] };
    return viewOf({ config: CONFIG, state, clock: now, alwaysAllowedLowered: over.lowered === true, servedThisRun: over.storedOnly !== true });
  }
  const button = () => screen.queryByRole("button", { name: "항상 허용된 프로그램 쓰기" });

  it("when only the day's limit locks, names the groups and lowers the lock on the child's press", () => {
    const actions = recordedActions();
    const { container } = render(<Screens view={lockView()} actions={actions} shell={null} />);
    expect(container.querySelector("h1")?.textContent).toBe("오늘 사용 가능 시간이 모두 끝났습니다.");
    expect(container.querySelector(".always-allowed-text")?.textContent).toBe("항상 허용된 프로그램(숙제)은 계속 쓸 수 있습니다.");
    button()?.click();
    expect(actions.calls).toEqual([["useAlwaysAllowed"]]);
  });

  it("while lowered, says only those may be used and offers no second press", () => {
    const { container } = render(<Screens view={lockView({ lowered: true })} actions={recordedActions()} shell={null} />);
    expect(button()).toBeNull();
    expect(container.querySelector(".always-allowed-text")?.textContent).toBe(
      "지금은 항상 허용된 프로그램(숙제)만 쓸 수 있습니다. 다른 프로그램을 열면 바로 다시 잠깁니다.",
    );
  });

  it.each([
    { name: "in a forced lock", over: { forcedLock: true } },
    { name: "without an always-allowed group", over: { groups: [games] } },
    { name: "from the stored copy alone, before the service answered", over: { storedOnly: true } },
  ])("is not offered $name", ({ over }) => {
    const { container } = render(<Screens view={lockView(over)} actions={recordedActions()} shell={null} />);
    expect(button()).toBeNull();
    expect(container.querySelector(".always-allowed-text")).toBeNull();
  });
});
