import { describe, expect, it } from "vitest";
import { highestId, newArrivals, notificationText, tabTitle, type NotificationItem } from "./notifications";

// The test's clock: now; the weekly report's week starts on the Monday of the week before.
const now = new Date();
const DAY = 86_400_000;
const lastMonday = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate()) - (((now.getUTCDay() + 6) % 7) + 7) * DAY)
  .toISOString()
  .slice(0, 10);

const item = (id: number, over: Partial<NotificationItem> = {}): NotificationItem => ({
  id,
  kind: "time_request",
  pcId: "pc",
  pcName: "거실-PC",
  payload: { requestedMinutes: 30, message: "숙제 끝났어요" },
  createdAt: now.toISOString(),
  read: false,
  ...over,
});

describe("notifications", () => {
  it("raises nothing on the first look, then only unread items newer than the last seen", () => {
    const first = [item(3), item(2)];
    expect(newArrivals(first, null)).toEqual([]);
    const seen = highestId(first, null);
    expect(seen).toBe(3);
    const later = [item(6, { read: true }), item(5), item(4), item(3)];
    expect(newArrivals(later, seen).map((i) => i.id)).toEqual([4, 5]);
    expect(highestId([], seen)).toBe(3);
  });

  it.each([
    [item(1), "거실-PC: 30분 시간 요청", "“숙제 끝났어요”"],
    [item(1, { kind: "tamper", payload: { eventType: "CLOCK_CHANGED" } }), "거실-PC: 우회 시도 의심", "PC 시계가 바뀌었습니다 (바뀐 시계는 믿지 않습니다)"],
    [item(1, { kind: "offline", payload: { minutes: 75 } }), "거실-PC: 연결 끊김", "쓰는 시간인데 1시간 15분 동안 연결되지 않았습니다."],
    [
      item(1, { kind: "program_group", payload: { eventType: "PROGRAM_GROUP_LIMIT_REACHED", groupName: "게임" } }),
      "거실-PC: 프로그램 그룹",
      "‘게임’ 사용 시간이 끝났습니다",
    ],
    [
      item(1, { kind: "program_group", payload: { eventType: "PROGRAM_ENDED", groupName: "차단 목록", program: "torrent.exe", reason: "blocked" } }),
      "거실-PC: 프로그램 그룹",
      "차단한 ‘차단 목록’의 torrent.exe을(를) 닫았습니다",
    ],
    [
      item(1, { kind: "program_group", payload: { eventType: "PROGRAM_BLOCKED", groupName: "영상", site: "youtube.com" } }),
      "거실-PC: 프로그램 그룹",
      "차단한 ‘영상’의 youtube.com이(가) 열려 잠금 화면으로 가렸습니다",
    ],
    [
      item(1, { kind: "program_group", payload: { eventType: "ALWAYS_ALLOWED_LOCK_BACK", program: "minecraft.exe", reason: "OTHER_PROGRAM" } }),
      "거실-PC: 프로그램 그룹",
      "항상 허용된 프로그램 대신 minecraft.exe을(를) 열어 다시 잠갔습니다",
    ],
    [item(1, { kind: "weekly_report", pcName: null, pcId: null, payload: { weekStart: lastMonday } }), "주간 보고서가 준비되었습니다", `${lastMonday}부터 한 주`],
  ])("words a %s notification", (n, title, body) => {
    expect(notificationText(n)).toEqual({ title, body });
  });

  it("puts the unread count in the tab title", () => {
    expect(tabTitle(0)).toBe("Norvik");
    expect(tabTitle(2)).toBe("(2) Norvik");
    expect(tabTitle(120)).toBe("(99+) Norvik");
  });
});
