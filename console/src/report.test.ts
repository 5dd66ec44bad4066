import { describe, expect, it } from "vitest";
import { allowedTotal, mondayOf, percent, totalComparison, weekLabel } from "./report";

describe("weekly report", () => {
  it.each([
    ["2026-12-14", "2026-12-14"], // a Monday is its own week's start
    ["2026-12-16", "2026-12-14"],
    ["2026-12-20", "2026-12-14"], // Sunday ends the week it follows
    ["2027-01-01", "2026-12-28"], // across the year's end
  ])("puts %s in the week of %s", (day, monday) => {
    expect(mondayOf(day)).toBe(monday);
  });

  it("names the week by its first and last day, across a month's end", () => {
    expect(weekLabel("2026-11-30")).toBe("11월 30일 – 12월 6일");
  });

  it.each([
    [300, 300, "지난주와 같습니다"],
    [370, 300, "지난주보다 1시간 10분 많습니다"],
    [240, 300, "지난주보다 1시간 적습니다"],
  ])("compares %i minutes with %i", (total, previous, text) => {
    expect(totalComparison(total, previous)).toBe(text);
  });

  it("adds the allowance of days that had one and says when none had", () => {
    const day = (allowedMinutes: number | null) => ({ date: "2026-12-14", usedMinutes: 0, allowedMinutes });
    expect(allowedTotal([day(60), day(null), day(90)])).toBe(150);
    expect(allowedTotal([day(null), day(null)])).toBeNull();
    expect(percent(3, 4)).toBe(75);
    expect(percent(0, 0)).toBe(0);
  });
});
