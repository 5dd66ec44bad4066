import { describe, expect, it } from "vitest";
import { checkLimits, groupDays, groupUsageLines, guessKind, limitDraftOf, limitsChanged, limitsSummary, normaliseMember, type GroupUsageRow, type MemberKind } from "./programGroups";

describe("members as the guardian types them", () => {
  it.each<[string, MemberKind]>([
    ["minecraft.exe", "program"],
    ["C:\\Games\\Roblox.exe", "program"],
    ["game", "program"],
    ["youtube.com", "site"],
    ["WWW.YouTube.com", "site"],
    ["https://classroom.google.com/c/1", "site"],
    ["www.example", "site"],
  ])("takes %s for a %s", (text, kind) => {
    expect(guessKind(text)).toBe(kind);
  });

  it.each<[MemberKind, string, string]>([
    ["program", " Minecraft.EXE ", "minecraft.exe"],
    ["program", "C:\\Program Files\\Roblox\\RobloxPlayer.exe", "robloxplayer.exe"],
    ["program", "/usr/games/supertux2", "supertux2"],
    ["site", "WWW.YouTube.com", "youtube.com"],
    ["site", "https://www.youtube.com/watch?v=1", "youtube.com"],
    ["site", "http://localhost:8080/", "localhost"],
    ["site", "twitch.tv.", "twitch.tv"],
    ["site", "m.youtube.com", "m.youtube.com"],
  ])("keeps a %s %j as %j", (kind, text, value) => {
    expect(normaliseMember(kind, text)).toEqual({ ok: true, member: { kind, value } });
  });

  it.each<[MemberKind, string]>([
    ["program", ""],
    ["program", "C:\\Games\\"],
    ["program", "*.exe"],
    ["program", "a|b.exe"],
    ["site", "you tube.com"],
    ["site", "-bad.example"],
    ["site", "유튜브"],
    ["site", `${"a".repeat(64)}.com`],
  ])("refuses a %s %j", (kind, text) => {
    expect(normaliseMember(kind, text).ok).toBe(false);
  });
});

describe("a group's limits", () => {
  it("reads the same limit for every day, or one per weekday with blanks for none", () => {
    expect(checkLimits({ sameEveryDay: true, every: "1시간 30분", days: [] })).toEqual({
      ok: true,
      limits: [0, 1, 2, 3, 4, 5, 6].map((weekday) => ({ weekday, daily_limit_minutes: 90 })),
    });
    expect(checkLimits({ sameEveryDay: true, every: " ", days: [] })).toEqual({ ok: true, limits: [] });
    expect(checkLimits({ sameEveryDay: false, every: "", days: ["2시간", "30", "", "", "", "", "0"] })).toEqual({
      ok: true,
      limits: [
        { weekday: 0, daily_limit_minutes: 120 },
        { weekday: 1, daily_limit_minutes: 30 },
        { weekday: 6, daily_limit_minutes: 0 },
      ],
    });
  });

  it("names every weekday whose limit is no duration of a day", () => {
    const result = checkLimits({ sameEveryDay: false, every: "", days: ["1441", "2h", "", "", "", "", "60"] });
    expect(result.ok ? [] : result.errors.map((e) => e.slice(0, 4))).toEqual(["월요일:", "일요일:"]);
    expect(checkLimits({ sameEveryDay: true, every: "25시간", days: [] }).ok).toBe(false);
  });

  it("opens saved limits in the form they were saved in", () => {
    const week = [0, 1, 2, 3, 4, 5, 6].map((weekday) => ({ weekday, daily_limit_minutes: 60 }));
    expect(limitDraftOf(week)).toMatchObject({ sameEveryDay: true, every: "1시간" });
    const mixed = [
      { weekday: 1, daily_limit_minutes: 45 },
      { weekday: 6, daily_limit_minutes: 150 },
    ];
    const draft = limitDraftOf(mixed);
    expect(draft.sameEveryDay).toBe(false);
    expect(checkLimits(draft)).toEqual({ ok: true, limits: mixed });
    expect(limitsSummary(mixed)).toBe("월 45분 · 토 2시간 30분");
    expect(limitsSummary(week)).toBe("매일 1시간");
  });
});

describe("unsaved limits", () => {
  const hour = [0, 1, 2, 3, 4, 5, 6].map((weekday) => ({ weekday, daily_limit_minutes: 60 }));
  it.each<[string, Parameters<typeof limitsChanged>[0], boolean]>([
    ["the saved limit in other words", { sameEveryDay: true, every: "60", days: [] }, false],
    ["the saved limit day by day", { sameEveryDay: false, every: "", days: Array(7).fill("1:00") }, false],
    ["one day changed", { sameEveryDay: false, every: "", days: ["1시간", "1시간", "1시간", "1시간", "1시간", "1시간", "2시간"] }, true],
    ["a limit that does not read", { sameEveryDay: true, every: "한 시간", days: [] }, true],
    ["every limit cleared", { sameEveryDay: true, every: "", days: [] }, true],
  ])("%s", (_label, draft, changed) => {
    expect(limitsChanged(draft, hour)).toBe(changed);
  });
});

describe("group usage against its limit", () => {
  const row = (name: string, mode: GroupUsageRow["mode"], seconds: number, limit: number | null, date = "d1"): GroupUsageRow => ({
    group_id: name,
    name,
    mode,
    usage_date: date,
    used_seconds: seconds,
    used_minutes: Math.floor(seconds / 60),
    daily_limit_minutes: limit,
  });

  it("shows the day's minutes against the limit and what is left, and marks a group at its limit", () => {
    const lines = groupUsageLines(
      [
        row("게임", "limit", 3659, 60),
        row("영상", "limit", 600 + 59, 30),
        row("책", "limit", 600, null),
        row("공부", "always", 7200, null),
        row("차단", "blocked", 0, null),
        row("게임", "limit", 60, 60, "d0"),
      ],
      "d1",
    );
    expect(lines.map((l) => [l.name, l.text, l.left, l.over])).toEqual([
      ["게임", "1시간 / 1시간", "게임 사용 시간이 끝났습니다", true],
      // 19 minutes and a second left: never a minute more than there is.
      ["영상", "10분 / 30분", "19분 남음", false],
      ["책", "10분 사용", "제한 없음", false],
      ["공부", "2시간 사용", "항상 허용", false],
      ["차단", "0분 사용", "차단", false],
    ]);
  });
});

describe("a week of group usage", () => {
  it("gives every group a cell for every day, 0 for a day without a row, marked where it reached that day's limit", () => {
    const rows: GroupUsageRow[] = [
      { group_id: "g", name: "게임", mode: "limit", usage_date: "d1", used_seconds: 3600, used_minutes: 60, daily_limit_minutes: 60 },
      { group_id: "g", name: "게임", mode: "limit", usage_date: "d2", used_seconds: 1800, used_minutes: 30, daily_limit_minutes: null },
      { group_id: "s", name: "공부", mode: "always", usage_date: "d2", used_seconds: 7200, used_minutes: 120, daily_limit_minutes: 30 },
    ];
    expect(groupDays(rows, ["d0", "d1", "d2"]).map((g) => [g.name, g.cells.map((c) => [c.used, c.limit, c.over])])).toEqual([
      ["게임", [[0, null, false], [60, 60, true], [30, null, false]]],
      ["공부", [[0, null, false], [0, null, false], [120, null, false]]],
    ]);
  });
});
