// Time zones as a parent reads them: "서울 (UTC+9)", not "Asia/Seoul".
import { wallParts } from "@norvik/policy";

const CITIES: Record<string, string> = {
  "Asia/Seoul": "서울",
  "Asia/Tokyo": "도쿄",
  "Asia/Shanghai": "상하이",
  "Asia/Hong_Kong": "홍콩",
  "Asia/Taipei": "타이베이",
  "Asia/Singapore": "싱가포르",
  "Asia/Bangkok": "방콕",
  "Asia/Ho_Chi_Minh": "호찌민",
  "Asia/Manila": "마닐라",
  "Asia/Jakarta": "자카르타",
  "Asia/Kolkata": "콜카타",
  "Asia/Dubai": "두바이",
  "Asia/Pyongyang": "평양",
  "Asia/Vladivostok": "블라디보스토크",
  "Europe/London": "런던",
  "Europe/Paris": "파리",
  "Europe/Berlin": "베를린",
  "Europe/Madrid": "마드리드",
  "Europe/Rome": "로마",
  "Europe/Moscow": "모스크바",
  "America/New_York": "뉴욕",
  "America/Chicago": "시카고",
  "America/Denver": "덴버",
  "America/Los_Angeles": "로스앤젤레스",
  "America/Toronto": "토론토",
  "America/Vancouver": "밴쿠버",
  "America/Sao_Paulo": "상파울루",
  "Pacific/Honolulu": "호놀룰루",
  "Pacific/Auckland": "오클랜드",
  "Australia/Sydney": "시드니",
  "Australia/Melbourne": "멜버른",
  "Australia/Brisbane": "브리즈번",
  "Australia/Perth": "퍼스",
  UTC: "협정 세계시",
};

/** Minutes the zone's clock is ahead of UTC at the instant. */
export function zoneOffsetMinutes(zone: string, at: Date): number {
  const w = wallParts(at, zone);
  const asUtc = Date.UTC(w.year, w.month - 1, w.day, w.hours, w.minutes, w.seconds);
  return Math.round((asUtc - Math.floor(at.getTime() / 1000) * 1000) / 60_000);
}

export function offsetText(minutes: number): string {
  if (minutes === 0) return "UTC";
  const sign = minutes > 0 ? "+" : "−";
  const abs = Math.abs(minutes);
  const m = abs % 60;
  return `UTC${sign}${Math.floor(abs / 60)}${m ? `:${String(m).padStart(2, "0")}` : ""}`;
}

/** "서울 (UTC+9)"; a zone without a Korean name keeps its city as written. */
export function zoneLabel(zone: string, at: Date): string {
  const city = CITIES[zone] ?? (zone.split("/").pop() ?? zone).replace(/_/g, " ");
  return `${city} (${offsetText(zoneOffsetMinutes(zone, at))})`;
}

/** The zones to choose from, west to east, each with its label. */
export function zoneChoices(known: readonly string[], current: string | null | undefined, at: Date): Array<{ zone: string; label: string }> {
  const zones = current && !known.includes(current) ? [current, ...known] : [...known];
  return zones
    .map((zone) => ({ zone, label: zoneLabel(zone, at), offset: zoneOffsetMinutes(zone, at) }))
    .sort((a, b) => a.offset - b.offset || a.label.localeCompare(b.label, "ko"))
    .map(({ zone, label }) => ({ zone, label }));
}
