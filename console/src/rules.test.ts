import { describe, expect, it } from "vitest";
import { checkDay, draftOf, parseTime, type DayDraft } from "./rules";

const day = (limit: string, ...windows: Array<[string, string]>): DayDraft => ({
  weekday: 1,
  enabled: true,
  limit,
  windows: windows.map(([start, end]) => ({ start, end })),
});

describe("weekday rule form", () => {
  it("gives the rule with its windows in time order", () => {
    expect(checkDay(day("120", ["15:00", "20:00"], ["09:00", "12:00"], ["12:00", "13:00"]), 5)).toEqual({
      ok: true,
      rule: {
        weekday: 1,
        enabled: true,
        dailyLimitMinutes: 120,
        windows: [
          { start_time: "09:00", end_time: "12:00" },
          { start_time: "12:00", end_time: "13:00" },
          { start_time: "15:00", end_time: "20:00" },
        ],
      },
    });
  });

  it.each([
    ["a limit over a day", day("1441"), "하루 사용 시간은 0분에서 24시간 사이로 입력해 주세요. (예: 90, 1시간 30분)"],
    ["a negative limit", day("-5"), "하루 사용 시간은 0분에서 24시간 사이로 입력해 주세요. (예: 90, 1시간 30분)"],
    ["a limit that is not a duration", day("2h"), "하루 사용 시간은 0분에서 24시간 사이로 입력해 주세요. (예: 90, 1시간 30분)"],
    ["an empty time", day("60", ["", "10:00"]), "1번째 허용 시간: 시각은 21:30 또는 오후 9시 30분처럼 00:00부터 24:00 사이로 입력해 주세요."],
    ["a time past midnight", day("60", ["23:00", "24:30"]), "1번째 허용 시간: 시각은 21:30 또는 오후 9시 30분처럼 00:00부터 24:00 사이로 입력해 주세요."],
    ["minute 60", day("60", ["09:60", "10:00"]), "1번째 허용 시간: 시각은 21:30 또는 오후 9시 30분처럼 00:00부터 24:00 사이로 입력해 주세요."],
    ["a time off the five-minute grid", day("60", ["09:03", "10:00"]), "1번째 허용 시간: 시각은 5분 단위로 입력해 주세요."],
    ["an end before its start", day("60", ["10:00", "09:00"]), "1번째 허용 시간: 시작 시각이 끝 시각보다 빨라야 합니다."],
    ["an empty window", day("60", ["10:00", "10:00"]), "1번째 허용 시간: 시작 시각이 끝 시각보다 빨라야 합니다."],
    ["overlapping windows", day("60", ["13:00", "15:00"], ["09:00", "13:30"]), "1번째와 2번째 허용 시간이 겹칩니다."],
    ["a window inside another", day("60", ["09:00", "18:00"], ["10:00", "11:00"]), "1번째와 2번째 허용 시간이 겹칩니다."],
  ])("refuses %s", (_label, draft, message) => {
    expect(checkDay(draft, 5)).toEqual({ ok: false, errors: [message] });
  });

  it("reads durations and times as a parent types them", () => {
    const result = checkDay(day("1시간 30분", ["오후 4시", "오후 9시 30분"]), 5);
    expect(result).toEqual({
      ok: true,
      rule: { weekday: 1, enabled: true, dailyLimitMinutes: 90, windows: [{ start_time: "16:00", end_time: "21:30" }] },
    });
  });

  it("lists every problem at once", () => {
    const result = checkDay(day("5000", ["10:00", "09:00"], ["x", "y"]), 5);
    expect(result.ok ? [] : result.errors).toHaveLength(3);
  });

  it("takes any minute when asked to, and the whole day up to 24:00", () => {
    const result = checkDay(day("0", ["07:03", "08:17"], ["00:00", "07:03"], ["23:59", "24:00"]), 1);
    expect(result.ok && result.rule.windows.map((w) => `${w.start_time}-${w.end_time}`)).toEqual([
      "00:00-07:03",
      "07:03-08:17",
      "23:59-24:00",
    ]);
  });

  it("reads times leniently but exactly", () => {
    expect([parseTime("9:05"), parseTime(" 24:00 "), parseTime("24:01"), parseTime("12:5"), parseTime("1200")]).toEqual([
      545,
      1440,
      null,
      null,
      null,
    ]);
  });

  it("starts from the saved rule, or from no rule for a day never saved", () => {
    expect(draftOf(2, undefined)).toBeNull();
    expect(
      draftOf(2, {
        weekday: 2,
        enabled: true,
        daily_limit_minutes: 90,
        windows: [{ start_time: "15:00:00", end_time: "24:00:00" }],
      }),
    ).toEqual({ weekday: 2, enabled: true, limit: "90", windows: [{ start: "15:00", end: "24:00" }] });
  });
});
