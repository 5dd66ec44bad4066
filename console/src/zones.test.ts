import { describe, expect, it } from "vitest";
import { zoneChoices, zoneLabel } from "./zones";

// 2026-01-05T12:00Z: winter in the north.
const at = new Date(Date.UTC(2026, 0, 5, 12));

describe("zones as a parent reads them", () => {
  it.each([
    ["Asia/Seoul", "서울 (UTC+9)"],
    ["America/New_York", "뉴욕 (UTC−5)"],
    ["Asia/Kolkata", "콜카타 (UTC+5:30)"],
    ["UTC", "협정 세계시 (UTC)"],
    ["America/Argentina/Buenos_Aires", "Buenos Aires (UTC−3)"],
  ])("%s", (zone, label) => {
    expect(zoneLabel(zone, at)).toBe(label);
  });

  it("lists west to east and keeps a stored zone the browser does not list", () => {
    const choices = zoneChoices(["Asia/Seoul", "America/New_York"], "Europe/London", at);
    expect(choices.map((c) => c.zone)).toEqual(["America/New_York", "Europe/London", "Asia/Seoul"]);
  });
});
