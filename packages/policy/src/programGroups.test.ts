import { describe, expect, it } from "vitest";
import { decidePolicy, type PolicyInput } from "./policy";
import { decideProgramGroup, matchProgramGroup, type ForegroundProgram, type LearnedProgram, type ProgramGroup } from "./programGroups";

// This week's Monday on the test's clock, built in local time so the suite means the same under any TZ.
const thisMonday = new Date();
thisMonday.setDate(thisMonday.getDate() - ((thisMonday.getDay() + 6) % 7));
const monday = (h: number, m = 0) => new Date(thisMonday.getFullYear(), thisMonday.getMonth(), thisMonday.getDate(), h, m);
const MONDAY = 1;

function group(id: string, mode: ProgramGroup["mode"], members: ProgramGroup["members"], limitMinutes?: number): ProgramGroup {
  return {
    id,
    name: id,
    mode,
    limits: limitMinutes === undefined ? [] : [{ weekday: MONDAY, daily_limit_minutes: limitMinutes }],
    members,
  };
}

const games = group("게임", "limit", [
  { kind: "program", value: "minecraft.exe" },
  { kind: "program", value: "robloxplayerbeta.exe" },
]);
const video = group("영상", "limit", [{ kind: "site", value: "youtube.com" }]);
const school = group("학교", "always", [{ kind: "site", value: "school.example.kr" }, { kind: "program", value: "chrome.exe" }]);
const banned = group("차단", "blocked", [{ kind: "site", value: "bad.example" }, { kind: "program", value: "torrent.exe" }]);
const GROUPS = [banned, games, school, video];

describe("matchProgramGroup", () => {
  it.each<{ name: string; fg: ForegroundProgram; want: string | null; by?: string }>([
    { name: "program by its file name", fg: { processName: "minecraft.exe" }, want: "게임", by: "name" },
    { name: "file name in capitals", fg: { processName: "MineCraft.EXE" }, want: "게임", by: "name" },
    { name: "renamed file by its original name", fg: { processName: "homework.exe", originalName: "Minecraft.exe" }, want: "게임", by: "version" },
    { name: "renamed file by its product name", fg: { processName: "homework.exe", productName: "RobloxPlayerBeta" }, want: "게임", by: "version" },
    { name: "a name that only contains a member is not one", fg: { processName: "notminecraft.exe" }, want: null },
    { name: "site by host", fg: { processName: "firefox.exe", domain: "youtube.com" }, want: "영상", by: "site" },
    { name: "site with www.", fg: { processName: "firefox.exe", domain: "WWW.YouTube.com" }, want: "영상", by: "site" },
    { name: "site by subdomain", fg: { processName: "firefox.exe", domain: "m.youtube.com" }, want: "영상", by: "site" },
    { name: "a host that only ends like a member is not one", fg: { processName: "firefox.exe", domain: "notyoutube.com" }, want: null },
    { name: "no host matches no site", fg: { processName: "firefox.exe", domain: "" }, want: null },
    // chrome.exe is always allowed, but on a blocked site the strictest group wins.
    { name: "blocked site in an always-allowed browser", fg: { processName: "chrome.exe", domain: "bad.example" }, want: "차단", by: "site" },
    { name: "limited site in an always-allowed browser", fg: { processName: "chrome.exe", domain: "youtube.com" }, want: "영상", by: "site" },
    { name: "always-allowed browser on any other site", fg: { processName: "chrome.exe", domain: "example.org" }, want: "학교", by: "name" },
    { name: "nothing known", fg: {}, want: null },
  ])("$name", ({ fg, want, by }) => {
    const found = matchProgramGroup(GROUPS, fg);
    expect(found?.group.name ?? null).toBe(want);
    if (by) expect(found?.by).toBe(by);
  });

  it("an empty member value matches nothing", () => {
    const empty = group("빈", "blocked", [{ kind: "program", value: "" }, { kind: "site", value: "" }]);
    expect(matchProgramGroup([empty], { processName: "", domain: "" })).toBeNull();
    expect(matchProgramGroup([empty], { processName: "a.exe", domain: "a.com" })).toBeNull();
  });
});

describe("matchProgramGroup with learned program identities", () => {
  const GAME_ID = "elf-build-id:0a0b";
  const learned: LearnedProgram[] = [
    { identity: GAME_ID, groupId: games.id, member: "minecraft.exe" },
    { identity: "sha256:ff", groupId: "a-deleted-group", member: "old.exe" },
    { identity: "sha256:ee", groupId: school.id, member: "school.exe" },
  ];
  it.each<{ name: string; fg: ForegroundProgram; groups?: ProgramGroup[]; want: string | null; by?: string }>([
    { name: "a renamed copy by its learned identity", fg: { processName: "homework", programIdentity: GAME_ID }, want: "게임", by: "identity" },
    { name: "its own name still comes first", fg: { processName: "minecraft.exe", programIdentity: GAME_ID }, want: "게임", by: "name" },
    { name: "an identity never learned", fg: { processName: "homework", programIdentity: "elf-build-id:99" }, want: null },
    { name: "no identity", fg: { processName: "homework", programIdentity: null }, want: null },
    { name: "learned for a group no longer there", fg: { processName: "x", programIdentity: "sha256:ff" }, want: null },
    // school.exe is no member of 학교 any more: the guardian's list decides.
    { name: "learned under a member since removed", fg: { processName: "x", programIdentity: "sha256:ee" }, want: null },
    // Renamed to an always-allowed program's name: the game's own group is stricter and wins.
    { name: "renamed to an always-allowed member", fg: { processName: "chrome.exe", programIdentity: GAME_ID }, want: "게임", by: "identity" },
    {
      name: "the member moved to a blocked group by the guardian",
      fg: { processName: "homework", programIdentity: GAME_ID },
      groups: [group("게임", "limit", []), group("차단", "blocked", [{ kind: "program", value: "minecraft.exe" }])],
      want: null,
    },
  ])("$name", ({ fg, groups, want, by }) => {
    const found = matchProgramGroup(groups ?? GROUPS, fg, learned);
    expect(found?.group.name ?? null).toBe(want);
    if (by) expect(found?.by).toBe(by);
  });
});

function policy(over: Partial<PolicyInput> = {}): PolicyInput {
  return {
    now: monday(9, 30),
    schedules: [{ id: "mon", weekday: MONDAY, enabled: true, daily_limit_minutes: 120 }],
    scheduleWindows: [{ schedule_id: "mon", start_time: "09:00", end_time: "18:00" }],
    bonusTimes: [],
    usageDaily: { pc_id: "p", usage_date: "", used_minutes: 0 },
    forcedLock: false,
    ...over,
  };
}

const usedUp = { usageDaily: { pc_id: "p", usage_date: "", used_minutes: 120 } };
const limited = group("게임", "limit", [{ kind: "program", value: "minecraft.exe" }], 60);

describe("decideProgramGroup", () => {
  it.each<{ name: string; g: ProgramGroup | null; used?: number; over?: Partial<PolicyInput>; want: object }>([
    { name: "no group follows the day", g: null, want: { allowed: true, reason: "NO_GROUP", countsAgainstDay: true } },
    { name: "no group, day used up", g: null, over: usedUp, want: { allowed: false, reason: "DAY_LOCKED" } },
    { name: "limit not reached", g: limited, used: 30 * 60, want: { allowed: true, reason: "WITHIN_GROUP_LIMIT", remainingSeconds: 1800 } },
    { name: "61 s left is not yet the warning", g: limited, used: 3600 - 61, want: { reason: "WITHIN_GROUP_LIMIT", remainingSeconds: 61 } },
    { name: "one minute left warns", g: limited, used: 3600 - 60, want: { allowed: true, reason: "GROUP_LIMIT_WARNING", remainingSeconds: 60 } },
    { name: "limit reached", g: limited, used: 3600, want: { allowed: false, reason: "GROUP_LIMIT_REACHED", remainingSeconds: 0 } },
    { name: "beyond the limit", g: limited, used: 9000, want: { allowed: false, reason: "GROUP_LIMIT_REACHED", remainingSeconds: 0 } },
    { name: "a count that cannot be read uses the limit up", g: limited, used: Number.NaN, want: { allowed: false, reason: "GROUP_LIMIT_REACHED" } },
    { name: "limit of 0 minutes", g: group("g", "limit", [], 0), want: { allowed: false, reason: "GROUP_LIMIT_REACHED" } },
    {
      name: "no limit for the weekday",
      g: { ...limited, limits: [{ weekday: MONDAY + 1, daily_limit_minutes: 10 }] },
      used: 99_999,
      want: { allowed: true, reason: "NO_GROUP_LIMIT", remainingSeconds: null },
    },
    { name: "group time left but the day used up", g: limited, over: usedUp, want: { allowed: false, reason: "DAY_LOCKED" } },
    { name: "group time left but forced lock", g: limited, over: { forcedLock: true }, want: { allowed: false, reason: "DAY_LOCKED" } },
    { name: "blocked", g: banned, want: { allowed: false, reason: "PROGRAM_BLOCKED" } },
    { name: "blocked stays blocked in a lock", g: banned, over: { forcedLock: true }, want: { allowed: false, reason: "PROGRAM_BLOCKED" } },
    { name: "always allowed within the day", g: school, want: { allowed: true, reason: "ALWAYS_ALLOWED", countsAgainstDay: false, beyondDailyLimit: false } },
    {
      name: "always allowed beyond the day's limit",
      g: school,
      over: usedUp,
      want: { allowed: true, reason: "ALWAYS_ALLOWED", countsAgainstDay: false, beyondDailyLimit: true },
    },
    {
      name: "always allowed never in a forced lock",
      g: school,
      over: { ...usedUp, forcedLock: true },
      want: { allowed: false, reason: "DAY_LOCKED", beyondDailyLimit: false },
    },
    {
      name: "always allowed never outside the windows, even with the day used up",
      g: school,
      over: { ...usedUp, now: monday(20) },
      want: { allowed: false, reason: "DAY_LOCKED", beyondDailyLimit: false },
    },
    {
      name: "always allowed never on a day without rules",
      g: school,
      over: { schedules: [] },
      want: { allowed: false, reason: "DAY_LOCKED" },
    },
  ])("$name", ({ g, used, over, want }) => {
    const input = policy(over);
    const decision = decideProgramGroup({ group: g, usedSeconds: used ?? 0, day: decidePolicy(input), policy: input });
    expect(decision).toMatchObject(want);
  });

  it("the controller's own locks win over always allowed", () => {
    const input = policy(usedUp);
    for (const reason of ["STORED_POLICY_UNUSABLE", "CLIENT_FAULT"] as const) {
      const day = { allowed: false, reason, remainingMinutes: 0 };
      expect(decideProgramGroup({ group: school, usedSeconds: 0, day, policy: input }).allowed).toBe(false);
    }
  });
});
