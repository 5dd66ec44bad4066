import { describe, expect, it } from "vitest";
import { daysDiffer, daySummary, newDay, planSave, PRESETS, setDays, weekOf } from "./weekDraft";

const saved = weekOf([
  { weekday: 1, enabled: true, daily_limit_minutes: 60, windows: [{ start_time: "16:00:00", end_time: "18:00:00" }] },
  { weekday: 6, enabled: true, daily_limit_minutes: 180, windows: [{ start_time: "10:00:00", end_time: "20:00:00" }] },
]);
const preset = (name: string) => PRESETS.find((p) => p.name === name)!.days;

describe("the week in one form", () => {
  it("shows days never saved as having no rule, not as a setting", () => {
    expect(saved[2]).toBeNull();
    expect(daySummary(saved[2] ?? null)).toBe("규칙 없음 (하루 종일 잠김)");
    expect(daySummary(saved[1] ?? null)).toBe("1시간 · 16:00–18:00");
  });

  it("a weekday preset with one rule changes only the days that differ, in one plan", () => {
    const week = setDays(saved, preset("평일"), { ...newDay(1), limit: "1시간 30분", windows: [{ start: "오후 4시", end: "21:30" }] });
    const plan = planSave(saved, week, 5);
    expect(plan.ok && plan.changes.map((c) => c.weekday)).toEqual([1, 2, 3, 4, 5]);
    expect(plan.ok && plan.changes[0]).toEqual({
      weekday: 1,
      kind: "set",
      rule: { weekday: 1, enabled: true, dailyLimitMinutes: 90, windows: [{ start_time: "16:00", end_time: "21:30" }] },
    });
    expect(plan.ok && plan.summary[0]).toBe("월요일: 1시간 30분 · 16:00–21:30");
  });

  it("copies a day to others and deletes a day's rule", () => {
    const week = setDays(setDays(saved, [0], saved[6] ?? null), [1], null);
    const plan = planSave(saved, week, 5);
    expect(plan.ok && plan.changes).toEqual([
      { weekday: 1, kind: "delete" },
      { weekday: 0, kind: "set", rule: expect.objectContaining({ weekday: 0, dailyLimitMinutes: 180 }) },
    ]);
    expect(plan.ok && plan.summary).toEqual(["월요일: 규칙 삭제 (하루 종일 잠김)", "일요일: 3시간 · 10:00–20:00"]);
  });

  it("warns about a rule that locks the whole day, and names the day of each problem", () => {
    const locked = planSave(saved, setDays(saved, [3], { ...newDay(3), windows: [] }), 5);
    expect(locked.ok && locked.warnings).toEqual(["수요일에는 허용 시간이 없어 PC가 하루 종일 잠깁니다."]);
    const bad = planSave(saved, setDays(saved, [3], { ...newDay(3), limit: "하루" }), 5);
    expect(bad.ok ? [] : bad.errors).toEqual(["수요일 하루 사용 시간은 0분에서 24시간 사이로 입력해 주세요. (예: 90, 1시간 30분)"]);
  });

  it("knows when chosen days hold different rules", () => {
    expect(daysDiffer(saved, [1, 6])).toBe(true);
    expect(daysDiffer(saved, [2, 3])).toBe(false);
    expect(planSave(saved, saved, 5)).toEqual({ ok: true, changes: [], summary: [], warnings: [] });
  });
});
