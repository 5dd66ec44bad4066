import { describe, expect, it } from "vitest";
import { eventDetails, eventTitle, severityOf, type PolicyEvent } from "./events";

const event = (event_type: string, metadata: Record<string, unknown> = {}, message = "English words"): PolicyEvent => ({
  event_type,
  message,
  metadata,
  created_at: "2026-01-05T00:00:00Z",
});

describe("events a parent understands", () => {
  it.each([
    [event("CLIENT_ENDED_WITHOUT_APPROVAL", { goneSeconds: 3720 }), "warning", ["꺼져 있던 시간: 1시간 2분"]],
    [event("OFFLINE_PERIOD", { offlineSeconds: 5400, minutesUsed: 45 }), "notice", ["연결 끊김: 1시간 30분", "그동안 사용: 45분"]],
    [event("CLOCK_CHANGED", { jumpSeconds: -7200 }), "warning", ["시계가 2시간 뒤로 움직였습니다"]],
    [event("REGISTRATION_MISSING", { config: "missing" }), "warning", ["등록 파일이 없습니다", "PC를 다시 등록해 주세요"]],
    [event("QUEUE_FILE_SET_ASIDE", { file: "C:\\ProgramData\\Norvik\\usage_queue.json" }), "notice", ["파일: usage_queue.json"]],
    [event("TIME_ZONE_CHANGED", { from: "Asia/Seoul", to: "America/New_York" }), "warning", ["Asia/Seoul → America/New_York"]],
    [event("EXIT_AUTH_SUCCEEDED", { email: "mom@example.com" }), "info", ["입력한 ID: mom@example.com"]],
    [event("PROGRAM_GROUP_LIMIT_REACHED", { groupId: "g", groupName: "게임", usedMinutes: 60 }), "info", ["그룹: 게임", "사용: 1시간"]],
    [event("PROGRAM_BLOCKED", { groupId: "g", groupName: "차단", site: "casino.example" }), "notice", ["그룹: 차단", "대상: casino.example"]],
    [
      event("PROGRAM_ENDED", { groupId: "g", groupName: "게임", program: "C:\\Games\\minecraft.exe", reason: "limit", forced: true }),
      "notice",
      ["그룹: 게임", "프로그램: minecraft.exe", "이유: 그룹 사용 시간이 끝남", "스스로 닫히지 않아 강제로 끝냈습니다"],
    ],
    [event("ALWAYS_ALLOWED_LOCK_BACK", { reason: "RENAMED_PROGRAM", program: "school.exe" }), "notice", ["프로그램: school.exe", "이름을 바꾼 프로그램이었습니다"]],
    [event("ALWAYS_ALLOWED_LOCK_BACK", { reason: "PROBE_UNREADABLE", program: "unknown" }), "notice", ["화면 맨 앞의 프로그램을 확인할 수 없었습니다"]],
    [event("PROGRAM_GROUP_MEMBER_ADDED", { name: "게임", kind: "site", value: "youtube.com" }), "info", ["그룹: 게임", "사이트: youtube.com"]],
    [event("PROGRAM_GROUP_MODE_SET", { name: "게임", mode: "blocked" }), "info", ["그룹: 게임", "규칙: 차단"]],
  ])("%o", (e, severity, details) => {
    expect(severityOf(e.event_type)).toBe(severity);
    expect(eventTitle(e).replace("Norvik", "")).not.toMatch(/[A-Za-z]{3}/);
    expect(eventDetails(e)).toEqual(details);
  });

  it("does not show an English message as the title, and still warns for an unknown tamper kind", () => {
    const e = event("WATCHDOG_TAMPERED", {}, "Watchdog saw a change.");
    expect(eventTitle(e)).toBe("알 수 없는 기록 (WATCHDOG_TAMPERED)");
    expect(eventDetails(e)).toEqual(["Watchdog saw a change."]);
    expect(severityOf(e.event_type)).toBe("warning");
  });

  it("ignores details of the wrong type", () => {
    expect(eventDetails(event("OFFLINE_PERIOD", { offlineSeconds: "long", minutesUsed: null }))).toEqual([]);
  });
});
