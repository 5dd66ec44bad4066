import { describe, expect, it } from "vitest";
import { decideLoweredLock, mayLowerForAlwaysAllowed, type LoweredInput } from "./alwaysAllowed";
import { groupLeftToday } from "./groupLeft";
import { decidePolicy, type PolicyInput } from "./policy";
import type { ForegroundProgram, ProgramGroup } from "./programGroups";

// Today on the test's clock, whatever weekday it is: the rules below hold every day.
const today = new Date();
const at = (h: number, m = 0) => new Date(today.getFullYear(), today.getMonth(), today.getDate(), h, m);
const everyDay = [0, 1, 2, 3, 4, 5, 6];

function policy(over: Partial<PolicyInput> = {}): PolicyInput {
  return {
    now: at(10),
    schedules: everyDay.map((weekday) => ({ id: `d${weekday}`, weekday, enabled: true, daily_limit_minutes: 60 })),
    scheduleWindows: everyDay.map((weekday) => ({ schedule_id: `d${weekday}`, start_time: "09:00", end_time: "18:00" })),
    bonusTimes: [],
    usageDaily: { pc_id: "p", usage_date: "", used_minutes: 60 },
    forcedLock: false,
    ...over,
  };
}

const homework: ProgramGroup = {
  id: "hw",
  name: "숙제",
  mode: "always",
  limits: [],
  members: [
    { kind: "program", value: "hwp.exe" },
    { kind: "site", value: "school.example.kr" },
  ],
};
const games: ProgramGroup = {
  id: "g",
  name: "게임",
  mode: "limit",
  limits: everyDay.map((weekday) => ({ weekday, daily_limit_minutes: 120 })),
  members: [{ kind: "program", value: "minecraft.exe" }],
};
const banned: ProgramGroup = { id: "b", name: "차단", mode: "blocked", limits: [], members: [{ kind: "program", value: "torrent.exe" }] };
const GROUPS = [homework, games, banned];

const explorer: ForegroundProgram = { processName: "explorer.exe", originalName: "EXPLORER.EXE", productName: "Microsoft® Windows® Operating System" };

function input(over: Partial<PolicyInput> = {}, rest: Partial<Omit<LoweredInput, "policy" | "day">> = {}): LoweredInput {
  const p = policy(over);
  return { day: decidePolicy(p), policy: p, groups: GROUPS, foreground: { processName: "hwp.exe" }, ownWindowInFront: false, ...rest };
}

describe("the lock lowered for always-allowed programs", () => {
  it.each<{ name: string; over?: Partial<PolicyInput>; rest?: Partial<LoweredInput>; keep: boolean; reason: string }>([
    { name: "an always-allowed program beyond the day's limit", keep: true, reason: "ALWAYS_ALLOWED" },
    { name: "an always-allowed site", rest: { foreground: { processName: "chrome.exe", domain: "www.school.example.kr" } }, keep: true, reason: "ALWAYS_ALLOWED" },
    { name: "the desktop shell, to switch programs", rest: { foreground: explorer }, keep: true, reason: "DESKTOP_SHELL" },
    { name: "Norvik's own window", rest: { foreground: { processName: "minecraft.exe" }, ownWindowInFront: true }, keep: true, reason: "OWN_WINDOW" },
    { name: "a program of no group", rest: { foreground: { processName: "notepad.exe" } }, keep: false, reason: "OTHER_PROGRAM" },
    { name: "a limited group with minutes left", rest: { foreground: { processName: "minecraft.exe" } }, keep: false, reason: "OTHER_PROGRAM" },
    { name: "a blocked program", rest: { foreground: { processName: "torrent.exe" } }, keep: false, reason: "OTHER_PROGRAM" },
    { name: "another site in the browser", rest: { foreground: { processName: "chrome.exe", domain: "youtube.com" } }, keep: false, reason: "OTHER_PROGRAM" },
    { name: "a game renamed to the shell's name", rest: { foreground: { processName: "explorer.exe" } }, keep: false, reason: "OTHER_PROGRAM" },
    {
      name: "a game renamed to the shell's name, with its own version information",
      rest: { foreground: { processName: "explorer.exe", originalName: "javaw.exe" } },
      keep: false,
      reason: "OTHER_PROGRAM",
    },
    {
      name: "a game of no group renamed to an always-allowed name",
      rest: { foreground: { processName: "hwp.exe", originalName: "Terraria.exe" } },
      keep: false,
      reason: "RENAMED_PROGRAM",
    },
    {
      name: "a game copied to an always-allowed name, its file's identity learned under its own",
      rest: {
        foreground: { processName: "hwp.exe", programIdentity: "elf-build-id:0a0b" },
        learned: [{ identity: "elf-build-id:0a0b", groupId: games.id, member: "minecraft.exe" }],
      },
      keep: false,
      reason: "OTHER_PROGRAM",
    },
    { name: "a probe that could not be read", rest: { foreground: null }, keep: false, reason: "PROBE_UNREADABLE" },
    { name: "a probe that saw no window", rest: { foreground: { processName: "unknown" } }, keep: false, reason: "PROBE_UNREADABLE" },
    { name: "within the day's limit nothing is lowered", over: { usageDaily: { pc_id: "p", usage_date: "", used_minutes: 10 } }, keep: false, reason: "DAY_LOCKED" },
    { name: "a forced lock", over: { forcedLock: true }, keep: false, reason: "DAY_LOCKED" },
    { name: "outside the allowed windows", over: { now: at(20) }, keep: false, reason: "DAY_LOCKED" },
    { name: "a day without a rule", over: { schedules: [] }, keep: false, reason: "DAY_LOCKED" },
    { name: "no always-allowed group", rest: { groups: [games, banned] }, keep: false, reason: "DAY_LOCKED" },
    { name: "an always-allowed group without members", rest: { groups: [{ ...homework, members: [] }], foreground: explorer }, keep: false, reason: "DAY_LOCKED" },
  ])("$name", ({ over, rest, keep, reason }) => {
    expect(decideLoweredLock(input(over, rest))).toMatchObject({ keepLowered: keep, reason });
  });

  it("names the always-allowed group in front, so its seconds count there", () => {
    expect(decideLoweredLock(input()).group?.id).toBe("hw");
    expect(decideLoweredLock(input({}, { foreground: explorer })).group).toBeNull();
  });

  it("is offered only when the day's limit alone locks", () => {
    const p = policy({ forcedLock: true });
    expect(mayLowerForAlwaysAllowed({ day: decidePolicy(p), policy: p, groups: GROUPS })).toBe(false);
    const fault = { allowed: false, reason: "CLIENT_FAULT" as const, remainingMinutes: 0 };
    expect(mayLowerForAlwaysAllowed({ day: fault, policy: policy(), groups: GROUPS })).toBe(false);
    const used = policy();
    expect(mayLowerForAlwaysAllowed({ day: decidePolicy(used), policy: used, groups: GROUPS })).toBe(true);
  });
});

describe("groupLeftToday", () => {
  it.each<{ name: string; group: ProgramGroup; used: number; status: string; text: string }>([
    { name: "minutes left, rounded down", group: games, used: 30 * 60 + 1, status: "left", text: "1시간 29분 남음" },
    { name: "used up", group: games, used: 120 * 60, status: "used", text: "게임 사용 시간이 끝났습니다" },
    { name: "a count that cannot be read is used up", group: games, used: Number.NaN, status: "used", text: "게임 사용 시간이 끝났습니다" },
    { name: "no limit today", group: { ...games, limits: [] }, used: 0, status: "unlimited", text: "제한 없음" },
    { name: "always allowed", group: homework, used: 999_999, status: "always", text: "항상 허용" },
    { name: "blocked", group: banned, used: 0, status: "blocked", text: "차단" },
  ])("$name", ({ group, used, status, text }) => {
    expect(groupLeftToday(group, used, today)).toMatchObject({ status, text });
  });
});
