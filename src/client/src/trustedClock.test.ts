import { describe, expect, it } from "vitest";
import { createTrustedClock, zoneNameReader, ZONE_NAME_MAX_AGE_MS, type ClockChange, type ClockSource } from "./trustedClock";

function manualSource(wallMs: number) {
  const state = { wall: wallMs, mono: 0 };
  const source: ClockSource = {
    wallMs: () => state.wall,
    monoMs: () => state.mono,
    systemZone: () => "Asia/Seoul",
  };
  const pass = (ms: number) => {
    state.wall += ms;
    state.mono += ms;
  };
  return { state, source, pass };
}

const midnight = Date.parse("2026-12-15T15:00:00Z"); // 00:00 in Seoul

describe("trusted clock against later service answers", () => {
  it.each([
    // [what the answer names, relative to the time already counted, expected offset afterwards]
    ["a late answer a little behind", -300, 0],
    ["an answer ahead", 4_000, 4_000],
    ["an answer far behind (the service corrects a wrong start)", -10 * 60_000, -10 * 60_000],
  ])("%s", (_name, answerOffset, expectedOffset) => {
    const changes: ClockChange[] = [];
    const { source, pass } = manualSource(midnight - 60_000);
    const clock = createTrustedClock(source, (c) => changes.push(c));
    clock.serviceTime(new Date(midnight - 60_000));
    pass(60_000);
    const counted = clock.now().getTime();
    expect(counted).toBe(midnight);

    clock.serviceTime(new Date(counted + answerOffset));
    expect(clock.now().getTime()).toBe(counted + expectedOffset);
    expect(changes).toEqual([]);
  });

  it("a late answer across midnight does not bring yesterday's date back", () => {
    const { source, pass } = manualSource(midnight - 1_000);
    const clock = createTrustedClock(source, () => {});
    clock.serviceTime(new Date(midnight - 1_000));
    pass(1_200);
    // The answer left the service just before midnight and arrives just after.
    clock.serviceTime(new Date(midnight - 100));
    expect(clock.now().getTime()).toBeGreaterThanOrEqual(midnight);
  });
});

describe("the system zone's name, read without a formatter at every tick", () => {
  // Each step: monotonic ms passed, the zone now set (name and offset), the name the reader must give.
  const steps: Array<{ what: string; passMs: number; zone: [string, number]; expected: string }> = [
    { what: "first call reads the name", passMs: 0, zone: ["Asia/Seoul", -540], expected: "Asia/Seoul" },
    { what: "a new offset is seen at once", passMs: 15_000, zone: ["Europe/Berlin", -60], expected: "Europe/Berlin" },
    { what: "a zone of the same offset within the minute is not read yet", passMs: 15_000, zone: ["Africa/Lagos", -60], expected: "Europe/Berlin" },
    { what: "it is read once the minute has passed", passMs: ZONE_NAME_MAX_AGE_MS - 15_000, zone: ["Africa/Lagos", -60], expected: "Africa/Lagos" },
    { what: "a daylight-saving change of offset is read at once", passMs: 1, zone: ["Africa/Lagos", 0], expected: "Africa/Lagos" },
    { what: "back to the first zone, read at once by its offset", passMs: 1, zone: ["Asia/Seoul", -540], expected: "Asia/Seoul" },
  ];

  it("reads the name when the offset moves and at least once a minute, and not at every call", () => {
    let mono = 0;
    let zone: [string, number] = ["", 0];
    let reads = 0;
    const read = zoneNameReader(
      () => {
        reads += 1;
        return zone[0];
      },
      () => zone[1],
      () => mono,
    );
    for (const step of steps) {
      mono += step.passMs;
      zone = step.zone;
      expect(read(), step.what).toBe(step.expected);
    }
    const before = reads;
    for (let i = 0; i < 3; i += 1) {
      mono += 15_000;
      expect(read()).toBe("Asia/Seoul");
    }
    expect(reads, "three ticks within a minute of the last read").toBe(before);
  });
});
