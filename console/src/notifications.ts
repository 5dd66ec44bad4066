// The service's notifications in the guardian's words, and which of them are
// new since the console last looked (those raise a browser notification).
import { groupEventText } from "@norvik/policy";
import { eventTitle } from "./events";
import { formatMinutes } from "./format";

export type NotificationKind = "time_request" | "tamper" | "offline" | "invitation" | "weekly_report" | "program_group";

export interface NotificationItem {
  id: number;
  kind: NotificationKind | string;
  pcId: string | null;
  pcName: string | null;
  payload: Record<string, unknown>;
  createdAt: string;
  read: boolean;
}

/** The kinds a guardian may have mailed, with their names in the settings. */
export const MAIL_KINDS: ReadonlyArray<{ kind: NotificationKind; label: string }> = [
  { kind: "time_request", label: "시간 요청" },
  { kind: "tamper", label: "우회 시도" },
  { kind: "offline", label: "오래 연결되지 않은 PC" },
  { kind: "program_group", label: "프로그램 그룹 (시간 끝남, 차단한 프로그램)" },
  { kind: "weekly_report", label: "주간 보고서 (월요일 아침)" },
];

const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const str = (v: unknown): string => (typeof v === "string" ? v : "");

/** One line for the list and the browser notification's title and body. */
export function notificationText(item: NotificationItem): { title: string; body: string } {
  const pc = item.pcName ?? "PC";
  const p = item.payload ?? {};
  switch (item.kind) {
    case "time_request": {
      const minutes = num(p.requestedMinutes);
      return {
        title: `${pc}: ${minutes !== null ? `${formatMinutes(minutes)} ` : ""}시간 요청`,
        body: str(p.message) ? `“${str(p.message)}”` : "아이가 시간을 더 달라고 요청했습니다.",
      };
    }
    case "tamper":
      return { title: `${pc}: 우회 시도 의심`, body: eventTitle({ event_type: str(p.eventType), message: str(p.message) }) };
    case "offline": {
      const minutes = num(p.minutes);
      return {
        title: `${pc}: 연결 끊김`,
        body: `쓰는 시간인데 ${minutes !== null ? formatMinutes(minutes) : "1시간 넘게"} 동안 연결되지 않았습니다.`,
      };
    }
    case "program_group":
      return {
        title: `${pc}: 프로그램 그룹`,
        body: groupEventText({ eventType: str(p.eventType), groupName: str(p.groupName), program: str(p.program), site: str(p.site), reason: str(p.reason) }),
      };
    case "weekly_report":
      return { title: "주간 보고서가 준비되었습니다", body: str(p.weekStart) ? `${str(p.weekStart)}부터 한 주` : "지난 한 주" };
    case "invitation":
      return { title: "가족 초대", body: str(p.email) };
    default:
      return { title: "알림", body: item.kind };
  }
}

/**
 * The items that arrived since `seenUpTo` (the highest id shown before),
 * unread only, oldest first; null `seenUpTo` (the first look) is a baseline
 * and raises nothing.
 */
export function newArrivals(items: readonly NotificationItem[], seenUpTo: number | null): NotificationItem[] {
  if (seenUpTo === null) return [];
  return items.filter((i) => i.id > seenUpTo && !i.read).sort((a, b) => a.id - b.id);
}

export function highestId(items: readonly NotificationItem[], before: number | null): number | null {
  return items.reduce<number | null>((max, i) => (max === null || i.id > max ? i.id : max), before);
}

/** "(2) Norvik" with unread notifications, "Norvik" without. */
export function tabTitle(unread: number): string {
  return unread > 0 ? `(${unread > 99 ? "99+" : unread}) Norvik` : "Norvik";
}
