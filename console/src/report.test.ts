import { describe, expect, it } from "vitest";
import { allowedTotal, mondayOf, percent, totalComparison, weekLabel } from "./report";

// The test's clock: today's date; every date below is a day counted from a Monday found from it.
const DAY = 86_400_000;
const key = (ms: number) => new Date(ms).toISOString().slice(0, 10);
const monthDay = (ms: number) => `${new Date(ms).getUTCMonth() + 1}월 ${new Date(ms).getUTCDate()}일`;
/** The Monday on or before an instant, found by stepping back a day at a time. */
function mondayBefore(ms: number): number {
  let day = Math.floor(ms / DAY) * DAY;
  while (new Date(day).getUTCDay() !== 1) day -= DAY;
  return day;
}
const thisMonday = mondayBefore(Date.now());
// The week that holds the year's last day, so its days fall in two years (unless that day is a Sunday).
const yearEndMonday = mondayBefore(Date.UTC(new Date().getUTCFullYear(), 11, 31));

describe("weekly report", () => {
  it.each([
    ["this week", thisMonday],
    ["the week of the year's end", yearEndMonday],
  ])("puts each day of %s in the week of its Monday, Sunday included", (_, monday) => {
    for (let offset = 0; offset < 7; offset++) expect(mondayOf(key(monday + offset * DAY))).toBe(key(monday));
  });

  it("names the week by its first and last day, across a month's end", () => {
    // Within five weeks one of them ends in another month than it starts.
    const mondays = [0, 1, 2, 3, 4].map((week) => thisMonday + week * 7 * DAY);
    const crossing = mondays.filter((m) => new Date(m).getUTCMonth() !== new Date(m + 6 * DAY).getUTCMonth());
    expect(crossing.length).toBeGreaterThan(0);
    for (const monday of mondays) expect(weekLabel(key(monday))).toBe(`${monthDay(monday)} – ${monthDay(monday + 6 * DAY)}`);
  });

  it.each([
    [300, 300, "지난주와 같습니다"],
    [370, 300, "지난주보다 1시간 10분 많습니다"],
    [240, 300, "지난주보다 1시간 적습니다"],
  ])("compares %i minutes with %i", (total, previous, text) => {
    expect(totalComparison(total, previous)).toBe(text);
  });

  it("adds the allowance of days that had one and says when none had", () => {
    const day = (allowedMinutes: number | null) => ({ date: key(thisMonday), usedMinutes: 0, allowedMinutes });
    expect(allowedTotal([day(60), day(null), day(90)])).toBe(150);
    expect(allowedTotal([day(null), day(null)])).toBeNull();
    expect(percent(3, 4)).toBe(75);
    expect(percent(0, 0)).toBe(0);
  });
});
