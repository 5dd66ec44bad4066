import { describe, expect, it } from "vitest";
import { dateKey, decidePolicy, fiveMinuteSlot, formatClock, formatDateLabel, isKnownTimeZone, wallParts } from "./policy";

// 2026-01-05T14:50:30.250Z: Monday 23:50 in Seoul, Monday 09:50 in New York, Tuesday 03:50 in Kiritimati.
const instant = new Date(Date.UTC(2026, 0, 5, 14, 50, 30, 250));

describe("calendar in the guardian's zone", () => {
  it.each([
    { zone: "Asia/Seoul", key: "2026-01-05", weekday: 1, hours: 23, label: "2026.01.05 (월)", clock: "오후 11:50" },
    { zone: "America/New_York", key: "2026-01-05", weekday: 1, hours: 9, label: "2026.01.05 (월)", clock: "오전 09:50" },
    { zone: "Pacific/Kiritimati", key: "2026-01-06", weekday: 2, hours: 4, label: "2026.01.06 (화)", clock: "오전 04:50" },
  ])("$zone", ({ zone, key, weekday, hours, label, clock }) => {
    expect(dateKey(instant, zone)).toBe(key);
    expect(wallParts(instant, zone)).toMatchObject({ weekday, hours, minutes: 50, seconds: 30 });
    expect(formatDateLabel(instant, zone)).toBe(label);
    expect(formatClock(instant, zone)).toBe(clock);
  });

  it("takes windows in the zone: 09:00-10:00 allows 09:50 in New York, not 23:50 in Seoul", () => {
    const input = {
      now: instant,
      schedules: [{ id: "mon", weekday: 1, enabled: true, daily_limit_minutes: 60 }],
      scheduleWindows: [{ schedule_id: "mon", start_time: "09:00:00", end_time: "10:00:00" }],
      bonusTimes: [],
      forcedLock: false,
    };
    expect(decidePolicy({ ...input, timeZone: "America/New_York" }).reason).toBe("ALLOWED");
    expect(decidePolicy({ ...input, timeZone: "Asia/Seoul" }).reason).toBe("OUTSIDE_ALLOWED_WINDOW");
  });

  it("cuts five-minute slots in a zone with a 45-minute offset", () => {
    // 14:50:30Z is 20:35:30 in Kathmandu (+05:45): its slot starts at 20:35, 14:50:00Z.
    expect(fiveMinuteSlot(instant, "Asia/Kathmandu")).toBe("2026-01-05T14:50:00.000Z");
    expect(fiveMinuteSlot(new Date(Date.UTC(2026, 0, 5, 14, 54, 59, 999)), "Asia/Kathmandu")).toBe(
      "2026-01-05T14:50:00.000Z",
    );
  });

  it.each([
    ["Asia/Seoul", true],
    ["Mars/Olympus_Mons", false],
    ["", false],
    [null, false],
    [42, false],
  ])("knows %s: %s (an unknown zone falls back to the system's)", (zone, known) => {
    expect(isKnownTimeZone(zone)).toBe(known);
    if (!known && typeof zone === "string") expect(dateKey(instant, zone)).toBe(dateKey(instant));
  });
});
