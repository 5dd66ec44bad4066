import { describe, expect, it } from "vitest";
import { createTrustedClock, type ClockChange, type ClockSource } from "./trustedClock";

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
