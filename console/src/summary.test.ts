import { describe, expect, it } from "vitest";
import type { PcSummary } from "./api";
import { newestFirst } from "./events";
import { expiryText } from "./components/AddPcDialog";
import { formatMinutes, sinceText } from "./format";
import { parseRoute, routeHash } from "./route";
import { pcLine } from "./summary";
import { serviceMessage, signInMessage, NOT_A_GUARDIAN, SESSION_EXPIRED, SIGN_IN_FAILED } from "./messages";

const NOW = new Date("2026-12-15T10:00:00.000Z");
const pc = (over: Partial<PcSummary>): PcSummary => ({
  id: "p",
  name: "거실-PC",
  forced_lock: false,
  registered_at: "2026-12-01T00:00:00.000Z",
  last_seen_at: "2026-12-15T09:59:00.000Z",
  usage_date: "2026-12-15",
  used_minutes: 45,
  schedule_enabled: true,
  daily_limit_minutes: 120,
  bonus_minutes: 0,
  pending_request: null,
  ...over,
});

describe("a PC's line in the list", () => {
  it.each([
    ["within its allowance", pc({}), { online: true, usage: "45분 / 2시간", percent: 38 }],
    ["with a bonus", pc({ bonus_minutes: 30, used_minutes: 150 }), { usage: "2시간 30분 / 2시간 30분", percent: 100 }],
    ["over a switched-off day", pc({ schedule_enabled: false, used_minutes: 10 }), { usage: "10분 / 0분", percent: 100 }],
    ["without a rule", pc({ schedule_enabled: null, daily_limit_minutes: null }), { usage: "45분 / 규칙 없음" }],
    ["silent for five minutes", pc({ last_seen_at: "2026-12-15T09:55:00.000Z" }), { online: false, contact: "5분 전" }],
    ["never seen", pc({ last_seen_at: null }), { online: false, contact: "연결 기록 없음" }],
  ])("%s", (_label, row, expected) => {
    expect(pcLine(row, NOW)).toMatchObject(expected);
  });
});

describe("texts", () => {
  it("shows durations, time since and time left", () => {
    expect([formatMinutes(0), formatMinutes(59), formatMinutes(60), formatMinutes(135)]).toEqual(["0분", "59분", "1시간", "2시간 15분"]);
    expect(sinceText("2026-12-15T09:59:30.000Z", NOW)).toBe("방금 전");
    expect(sinceText("2026-12-15T07:00:00.000Z", NOW)).toBe("3시간 전");
    // A span, not a clock time: "24:00:00 후 만료" read like midnight.
    expect(expiryText("2026-12-16T10:00:00.000Z", NOW)).toBe("24시간 후 만료");
    expect(expiryText("2026-12-15T10:59:00.000Z", NOW)).toBe("59분 후 만료");
    expect(expiryText("2026-12-15T10:00:30.000Z", NOW)).toBe("30초 후 만료");
    expect(expiryText("2026-12-15T09:00:00.000Z", NOW)).toBe("0초 후 만료");
  });

  it("names the service's failures in Korean", () => {
    expect(signInMessage("Invalid login credentials")).toBe(SIGN_IN_FAILED);
    expect(signInMessage("TypeError: Failed to fetch")).toMatch(/연결할 수 없습니다/);
    expect(serviceMessage("JWT expired")).toBe(SESSION_EXPIRED);
    expect(serviceMessage("NOT_A_GUARDIAN")).toBe(NOT_A_GUARDIAN);
    expect(serviceMessage("TIME_REQUEST_ANSWERED")).toBe("이미 답한 시간 요청입니다.");
    expect(serviceMessage("SOMETHING_NEW")).toBe("요청을 처리하지 못했습니다. (SOMETHING_NEW)");
  });

  it("lists events newest first", () => {
    expect(newestFirst([{ created_at: "2026-12-14T00:00:00.000Z" }, { created_at: "2026-12-15T00:00:00.000Z" }])[0]).toEqual({
      created_at: "2026-12-15T00:00:00.000Z",
    });
  });
});

describe("routes", () => {
  const id = "0b3e5a4c-1111-4222-8333-444455556666";
  it.each([
    ["#/", { page: "pcs" }],
    ["", { page: "pcs" }],
    [`#/pc/${id}/usage`, { page: "pc", pcId: id, tab: "usage" }],
    [`#/pc/${id}`, { page: "pc", pcId: id, tab: "rules" }],
    [`#/pc/${id}/nonsense`, { page: "pc", pcId: id, tab: "rules" }],
    ["#/pc/../../etc", { page: "pcs" }],
  ])("reads %s", (hash, route) => {
    expect(parseRoute(hash)).toEqual(route);
  });

  it("writes what it reads", () => {
    expect(parseRoute(routeHash({ page: "pc", pcId: id, tab: "events" }))).toEqual({ page: "pc", pcId: id, tab: "events" });
  });
});
