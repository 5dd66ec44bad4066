import { describe, expect, it } from "vitest";
import { parseClock, parseDuration } from "./timeText";

describe("times of day as typed", () => {
  it.each([
    ["21:30", 1290],
    ["9:05", 545],
    ["24:00", 1440],
    ["오후 9시 30분", 1290],
    ["오후 9시", 1260],
    ["오전 12시", 0],
    ["오후 12시 반", 750],
    ["21시", 1260],
    ["  오전 7시 5분 ", 425],
  ])("%s -> %i", (text, minutes) => {
    expect(parseClock(text)).toBe(minutes);
  });

  it.each(["", "25:00", "24:30", "9:60", "오후 13시", "오후 0시", "9시 75분", "nine", "1시간 30분"])("refuses %j", (text) => {
    expect(parseClock(text)).toBeNull();
  });
});

describe("durations as typed", () => {
  it.each([
    ["90", 90],
    ["90분", 90],
    ["1시간 30분", 90],
    ["1시간30분", 90],
    ["2시간", 120],
    ["1:30", 90],
  ])("%s -> %i", (text, minutes) => {
    expect(parseDuration(text)).toBe(minutes);
  });

  it.each(["", "시간", "1:75", "오후 9시", "-5", "1.5시간"])("refuses %j", (text) => {
    expect(parseDuration(text)).toBeNull();
  });
});
