import { describe, expect, it } from "vitest";
import type { SavedSchedule } from "./rules";
import { chartDays, programTotals, samplesOfDay, type ActivityRow } from "./usage";

const rule = (weekday: number, limit: number, enabled = true): SavedSchedule => ({
  weekday,
  enabled,
  daily_limit_minutes: limit,
  windows: [],
});

// Local times, so the test reads the same in every time zone.
const at = (day: number, h: number, m: number) => new Date(2026, 11, day, h, m).toISOString();
const sample = (day: number, h: number, m: number, process_name: string, domain: string | null = null): ActivityRow => ({
  logged_at: at(day, h, m),
  logged_minute: at(day, h, m),
  process_name,
  window_title: "",
  url: null,
  domain,
});

describe("usage chart days", () => {
  // 2026-12-15 is a Tuesday.
  const days = chartDays(
    "2026-12-15",
    14,
    [
      { usage_date: "2026-12-15", used_minutes: 130 },
      { usage_date: "2026-12-14", used_minutes: 40 },
      { usage_date: "2026-11-30", used_minutes: 999 },
    ],
    [rule(2, 120), rule(1, 60, false)],
    [
      { bonus_date: "2026-12-15", bonus_minutes: 15 },
      { bonus_date: "2026-12-15", bonus_minutes: 30 },
    ],
  );

  it("has fourteen days in order, ending today, with days without use at zero", () => {
    expect(days).toHaveLength(14);
    expect([days[0]?.date, days[13]?.date]).toEqual(["2026-12-02", "2026-12-15"]);
    expect(days.map((d) => d.used).reduce((a, b) => a + b)).toBe(170);
  });

  it("sets each day against its weekday's limit plus that day's bonus", () => {
    const byDate = Object.fromEntries(days.map((d) => [d.date, d]));
    expect(byDate["2026-12-15"]).toEqual({ date: "2026-12-15", used: 130, goal: 165, over: false });
    // A switched-off Monday allows nothing, so any use is over.
    expect(byDate["2026-12-14"]).toEqual({ date: "2026-12-14", used: 40, goal: 0, over: true });
    // A Wednesday without a rule has no goal.
    expect(byDate["2026-12-09"]).toEqual({ date: "2026-12-09", used: 0, goal: null, over: false });
  });

  it("crosses month ends", () => {
    expect(chartDays("2026-03-01", 2, [], [], []).map((d) => d.date)).toEqual(["2026-02-28", "2026-03-01"]);
  });
});

describe("today's activity", () => {
  const rows = [
    sample(15, 10, 10, "chrome.exe", "youtube.com"),
    sample(15, 10, 5, "minecraft.exe"),
    sample(15, 10, 0, "minecraft.exe"),
    sample(15, 10, 0, "minecraft.exe"), // the same slot sampled again after a restart
    sample(15, 9, 55, "chrome.exe", "youtube.com"),
    sample(15, 9, 50, ""),
    sample(14, 23, 55, "notepad.exe"), // yesterday
  ];

  it("keeps the day's samples, oldest first", () => {
    expect(samplesOfDay(rows, "2026-12-15").map((s) => s.logged_minute)).toEqual([
      at(15, 9, 50),
      at(15, 9, 55),
      at(15, 10, 0),
      at(15, 10, 0),
      at(15, 10, 5),
      at(15, 10, 10),
    ]);
  });

  it("sums programs by sampled time, sites under their domain, each slot once", () => {
    expect(programTotals(samplesOfDay(rows, "2026-12-15"))).toEqual([
      { name: "minecraft.exe", samples: 2, minutes: 10 },
      { name: "youtube.com", samples: 2, minutes: 10 },
      { name: "unknown", samples: 1, minutes: 5 },
    ]);
  });
});
