import { describe, expect, it } from "vitest";
import type { PolicyDecision, PolicyReason } from "../policy";
import { CONFIG } from "./fixtures";
import { chooseScreen, isLockedLook, openDialogs, type ScreenName } from "./screenChoice";

const allowed: PolicyDecision = { allowed: true, reason: "ALLOWED", remainingMinutes: 30 };
const denied = (reason: PolicyReason): PolicyDecision => ({ allowed: false, reason, remainingMinutes: 0 });

describe("chooseScreen", () => {
  const cases: Array<[string, Parameters<typeof chooseScreen>[0], ScreenName]> = [
    ["loading wins over everything", { loading: true, config: CONFIG, paused: true, decision: allowed }, "loading"],
    ["loading without config", { loading: true, config: null, paused: false, decision: denied("NO_POLICY") }, "loading"],
    ["no config shows setup", { loading: false, config: null, paused: false, decision: denied("NO_POLICY") }, "setup"],
    ["no config shows setup even when paused", { loading: false, config: null, paused: true, decision: allowed }, "setup"],
    ["paused wins over allowed", { loading: false, config: CONFIG, paused: true, decision: allowed }, "pause"],
    ["paused wins over a lock", { loading: false, config: CONFIG, paused: true, decision: denied("FORCED_LOCK") }, "pause"],
    ["allowed shows the dashboard", { loading: false, config: CONFIG, paused: false, decision: allowed }, "dashboard"],
    ["not allowed shows the lock", { loading: false, config: CONFIG, paused: false, decision: denied("DAILY_LIMIT_EXCEEDED") }, "lock"],
    ["no policy shows the lock", { loading: false, config: CONFIG, paused: false, decision: denied("NO_POLICY") }, "lock"],
  ];
  it.each(cases)("%s", (_name, input, screen) => {
    expect(chooseScreen(input)).toBe(screen);
  });
});

describe("isLockedLook", () => {
  it.each([
    [false, allowed, false],
    [true, allowed, true],
    [false, denied("NO_POLICY"), true],
    [true, denied("OUTSIDE_ALLOWED_WINDOW"), true],
  ])("paused %s with %o gives %s", (paused, decision, locked) => {
    expect(isLockedLook({ paused, decision })).toBe(locked);
  });
});

describe("openDialogs", () => {
  it.each([
    ["nothing before registration", { config: null, loading: false, exitRequested: true, warningOpen: true }, { exit: false, warning: false }],
    ["nothing while loading", { config: CONFIG, loading: true, exitRequested: true, warningOpen: true }, { exit: false, warning: false }],
    ["both once registered", { config: CONFIG, loading: false, exitRequested: true, warningOpen: true }, { exit: true, warning: true }],
    ["the exit dialog alone", { config: CONFIG, loading: false, exitRequested: true, warningOpen: false }, { exit: true, warning: false }],
    ["the warning alone", { config: CONFIG, loading: false, exitRequested: false, warningOpen: true }, { exit: false, warning: true }],
  ])("%s", (_name, input, dialogs) => {
    expect(openDialogs(input)).toEqual({ ...dialogs, timeRequest: false });
  });
});
