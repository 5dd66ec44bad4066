// Dates and durations as the console shows them.

const pad = (n: number) => String(n).padStart(2, "0");

/** YYYY-MM-DD of the instant in the browser's time zone. */
export function dateKey(at: Date): string {
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
}

/** The date key `days` days after (or before, when negative) the given one. */
export function addDays(key: string, days: number): string {
  const [y, m, d] = key.split("-").map(Number) as [number, number, number];
  return dateKey(new Date(y, m - 1, d + days));
}

/** 0 = Sunday .. 6 = Saturday, for a date key. */
export function weekdayOf(key: string): number {
  const [y, m, d] = key.split("-").map(Number) as [number, number, number];
  return new Date(y, m - 1, d).getDay();
}

export const WEEKDAY_NAMES = ["일", "월", "화", "수", "목", "금", "토"] as const;

export function formatMinutes(total: number): string {
  const minutes = Math.max(0, Math.round(total));
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  if (h === 0) return `${m}분`;
  return m === 0 ? `${h}시간` : `${h}시간 ${m}분`;
}

/** "12/15 (화)" for a date key. */
export function shortDate(key: string): string {
  const [, m, d] = key.split("-").map(Number) as [number, number, number];
  return `${m}/${d} (${WEEKDAY_NAMES[weekdayOf(key)]})`;
}

export function clockText(at: Date): string {
  return `${pad(at.getHours())}:${pad(at.getMinutes())}`;
}

/** "3분 전", "2시간 전", or the date and time for anything older than a day. */
export function sinceText(iso: string | null, now: Date): string {
  if (!iso) return "연결 기록 없음";
  const at = new Date(iso);
  const seconds = Math.max(0, Math.round((now.getTime() - at.getTime()) / 1000));
  if (seconds < 60) return "방금 전";
  if (seconds < 3600) return `${Math.floor(seconds / 60)}분 전`;
  if (seconds < 86400) return `${Math.floor(seconds / 3600)}시간 전`;
  return `${shortDate(dateKey(at))} ${clockText(at)}`;
}

/** A PC counts as online when it sent its heartbeat (every minute) within the last three minutes. */
export const ONLINE_SECONDS = 180;

export function isOnline(lastSeenIso: string | null, now: Date): boolean {
  if (!lastSeenIso) return false;
  return now.getTime() - new Date(lastSeenIso).getTime() <= ONLINE_SECONDS * 1000;
}
