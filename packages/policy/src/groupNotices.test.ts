import { describe, expect, it } from "vitest";
import { groupWeekText } from "./groupNotices.mjs";
import { formatDuration } from "./policy";

describe("a group's week in words", () => {
  it.each([
    { g: { name: "게임", mode: "limit", usedMinutes: 200, limitMinutes: 420 }, text: "게임 3시간 20분 / 7시간" },
    { g: { name: "게임", mode: "limit", usedMinutes: 430, limitMinutes: 420 }, text: "게임 7시간 10분 / 7시간 (초과)" },
    { g: { name: "게임", mode: "limit", usedMinutes: 30, limitMinutes: null }, text: "게임 30분 (제한 없음)" },
    { g: { name: "숙제", mode: "always", usedMinutes: 120, limitMinutes: null }, text: "숙제 2시간 (항상 허용)" },
    { g: { name: "차단 목록", mode: "blocked", usedMinutes: 0, limitMinutes: null }, text: "차단 목록 (차단)" },
  ])("$text", ({ g, text }) => {
    expect(groupWeekText(g, formatDuration)).toBe(text);
  });
});
