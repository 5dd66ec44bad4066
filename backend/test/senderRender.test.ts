// The sender's mails as a guardian reads them: Korean, times in the family's
// zone, one mail per batch saying what is inside.
import { describe, expect, it } from "vitest";
import { renderMail, timeIn } from "../sender/render.mjs";

// The test's clock: this week's Wednesday at 06:05 UTC, 15:05 in Seoul (no summer time there).
const DAY = 86_400_000;
const clock = (() => {
  const now = new Date();
  const wednesday = Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate()) - ((now.getUTCDay() + 4) % 7) * DAY;
  return new Date(wednesday + (6 * 60 + 5) * 60_000);
})();
const at = clock.toISOString();
const after = (days: number) => new Date(clock.getTime() + days * DAY);
const key = (d: Date) => d.toISOString().slice(0, 10);
const monthDay = (d: Date) => `${d.getUTCMonth() + 1}월 ${d.getUTCDate()}일`;
const slashDay = (d: Date) => `${d.getUTCMonth() + 1}/${d.getUTCDate()}`;
const monday = after(-2);
const weekText = `${monthDay(monday)} – ${monthDay(after(4))}`;
const request = (id: number, over: Record<string, unknown> = {}) => ({
  id,
  kind: "time_request",
  pcId: "pc-1",
  pcName: "거실-PC",
  payload: { requestedMinutes: 30, message: "숙제 다 했어요" },
  createdAt: at,
  ...over,
});
const batch = (items: unknown[], timeZone = "Asia/Seoul") => ({
  notificationIds: items.map((_, i) => i + 1),
  guardianId: "g-1",
  email: "mom@example.com",
  language: "ko",
  timeZone,
  kinds: [],
  items,
});

describe("sender mails", () => {
  it("shows an instant in the family's zone, not the sender's", () => {
    expect(timeIn(at, "Asia/Seoul")).toBe(`${monthDay(clock)} (수) 오후 3:05`);
    // Five hours west of UTC it is still 01:05 the same Wednesday; an hour further it is Tuesday.
    expect(timeIn(at, "Etc/GMT+5")).toBe(`${monthDay(clock)} (수) 오전 1:05`);
    expect(timeIn(at, "Etc/GMT+7")).toBe(`${monthDay(after(-1))} (화) 오후 11:05`);
  });

  it("writes one time request with its minutes, message, time and the way to answer it", () => {
    const mail = renderMail(batch([request(1)]), "https://console.example.org/");
    expect(mail.to).toBe("mom@example.com");
    expect(mail.subject).toBe("[Norvik] 거실-PC: 30분 시간 요청");
    expect(mail.text).toContain(`${monthDay(clock)} (수) 오후 3:05 — 거실-PC: 30분 더 쓰고 싶어요`);
    expect(mail.text).toContain("“숙제 다 했어요”");
    expect(mail.text).toContain("https://console.example.org/#/notifications");
  });

  it("gathers a burst of different kinds into one mail that counts them", () => {
    const mail = renderMail(
      batch([
        request(1),
        request(2, { payload: { requestedMinutes: 60, message: "" } }),
        request(3, { kind: "tamper", payload: { eventType: "CLOCK_CHANGED" } }),
        request(4, { kind: "offline", payload: { minutes: 75 } }),
      ]),
      "",
    );
    expect(mail.subject).toBe("[Norvik] 알림 4건: 시간 요청 2건, 우회 시도 1건, 연결 끊김 1건");
    expect(mail.text).toContain("새 알림 4건");
    expect(mail.text).toContain("거실-PC: PC 시계가 바뀌었습니다");
    expect(mail.text).toContain("1시간 15분 넘게 연결되지 않았습니다");
    expect(mail.text).not.toContain("#/notifications");
  });

  it("names the PC and the group of a program group's event, in the subject and the body", () => {
    const event = request(5, { kind: "program_group", payload: { eventType: "PROGRAM_GROUP_LIMIT_REACHED", groupName: "게임" } });
    const one = renderMail(batch([event]), "");
    expect(one.subject).toBe("[Norvik] 거실-PC: ‘게임’ 사용 시간이 끝났습니다");
    expect(one.text).toContain(`${monthDay(clock)} (수) 오후 3:05 — 거실-PC: ‘게임’ 사용 시간이 끝났습니다`);
    const ended = request(6, { kind: "program_group", payload: { eventType: "PROGRAM_ENDED", groupName: "차단", program: "torrent.exe" } });
    const two = renderMail(batch([event, ended]), "");
    expect(two.subject).toBe("[Norvik] 알림 2건: 프로그램 그룹 2건");
    expect(two.text).toContain("거실-PC: 차단한 ‘차단’의 torrent.exe을(를) 닫았습니다");
  });

  it("writes the weekly report of each PC with its days, totals and comparison", () => {
    const report = {
      pcId: "pc-1",
      pcName: "거실-PC",
      weekStart: key(monday),
      days: [
        { date: key(monday), usedMinutes: 90, allowedMinutes: 120 },
        { date: key(after(-1)), usedMinutes: 0, allowedMinutes: null },
      ],
      totalMinutes: 90,
      previousTotalMinutes: 150,
      topPrograms: [{ name: "minecraft.exe", minutes: 60 }],
      timeRequests: { asked: 2, granted: 1, grantedMinutes: 30 },
      checklist: { done: 3, total: 4 },
      tamperEvents: [{ type: "CLOCK_CHANGED", occurredAt: at, detail: null }],
      groups: [
        { groupId: "g", name: "게임", mode: "limit", usedMinutes: 200, limitMinutes: 420, days: [] },
        { groupId: "h", name: "숙제", mode: "always", usedMinutes: 90, limitMinutes: null, days: [] },
      ],
    };
    const mail = renderMail(
      batch([request(9, { kind: "weekly_report", pcId: null, pcName: null, payload: { weekStart: key(monday), reports: [report] } })]),
      "https://console.example.org",
    );
    expect(mail.subject).toBe(`Norvik 주간 보고서 · ${weekText}`);
    for (const line of [
      `■ 거실-PC — ${weekText}`,
      "이번 주 1시간 30분 (지난주보다 1시간 적음)",
      `${slashDay(monday)} (월)  1시간 30분 / 2시간`,
      `${slashDay(after(-1))} (화)  0분 / 규칙 없음`,
      "많이 쓴 프로그램: minecraft.exe 1시간",
      "시간 요청 2번 중 1번 승인 (30분 추가)",
      "체크리스트 3/4 완료",
      "우회 시도 1건",
      "프로그램 그룹:\n  게임 3시간 20분 / 7시간\n  숙제 1시간 30분 (항상 허용)",
    ]) {
      expect(mail.text).toContain(line);
    }
  });

  it("sends an invitation to the invitee's address with its link and who sent it", () => {
    const mail = renderMail(
      {
        ...batch([
          request(5, {
            kind: "invitation",
            pcId: null,
            pcName: null,
            payload: {
              email: "dad@example.com",
              invitedBy: "mom@example.com",
              familyName: "우리집",
              link: "https://console.example.org/#/invite/abc",
              expiresAt: after(7).toISOString(),
            },
          }),
        ]),
        guardianId: null,
        email: "dad@example.com",
      },
      "https://console.example.org",
    );
    expect(mail.to).toBe("dad@example.com");
    expect(mail.subject).toBe("mom@example.com님이 Norvik 가족에 초대했습니다");
    expect(mail.text).toContain("초대 수락: https://console.example.org/#/invite/abc");
    expect(mail.text).toContain(`${monthDay(after(7))} (수) 오후 3:05까지 유효합니다`);
  });
});
