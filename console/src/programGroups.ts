// Groups of programs and sites as the guardian edits them: members typed or
// picked from what the PC used, a daily limit per weekday (or the same every
// day), and the minutes a group used against its limit.
import {
  groupLeft,
  normalizedHost,
  type ProgramGroup,
  type ProgramGroupLimit as GroupLimit,
  type ProgramGroupMember as ProgramMember,
  type ProgramGroupMode as GroupMode,
} from "@norvik/policy";
import { formatMinutes, WEEKDAY_NAMES } from "./format";
import { parseDuration } from "./timeText";
import { WEEK_ORDER } from "./weekDraft";

// The group as the PC receives it is the shared model's; the console edits the same shape.
export type { GroupLimit, GroupMode, ProgramGroup, ProgramMember };
export type MemberKind = ProgramMember["kind"];

export interface ProgramSuggestion {
  kind: MemberKind;
  value: string;
  /** Distinct sampled minutes in the last 14 days; each stands for a sampling slot. */
  samples: number;
  group_id: string | null;
  group_name: string | null;
}

export interface GroupUsageRow {
  group_id: string;
  name: string;
  mode: GroupMode;
  usage_date: string;
  used_seconds: number;
  used_minutes: number;
  daily_limit_minutes: number | null;
}

export const MODE_NAMES: Record<GroupMode, string> = {
  limit: "하루 제한",
  always: "항상 허용",
  blocked: "차단",
};

export const KIND_NAMES: Record<MemberKind, string> = { program: "프로그램", site: "사이트" };

export const NAME_RULE = "그룹 이름은 1자에서 40자 사이로 입력해 주세요.";
const PROGRAM_RULE = "프로그램은 minecraft.exe처럼 실행 파일 이름으로 입력해 주세요.";
const SITE_RULE = "사이트는 youtube.com처럼 주소의 이름 부분만 입력해 주세요.";
const LIMIT_RULE = "제한 시간은 0분에서 24시간 사이로 입력해 주세요. (예: 60, 1시간 30분)";

export function checkGroupName(text: string): { ok: true; name: string } | { ok: false; error: string } {
  const name = text.trim();
  return name.length >= 1 && [...name].length <= 40 ? { ok: true, name } : { ok: false, error: NAME_RULE };
}

const HOST = /^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?(\.[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?)*$/;

/**
 * What a typed member is when the guardian did not say: an address or a name
 * with dots that is no executable is a site; anything else a program. A
 * ".com" program is rare enough that "youtube.com" must read as a site.
 */
export function guessKind(text: string): MemberKind {
  const t = text.trim().toLowerCase();
  if (/^[a-z][a-z0-9+.-]*:\/\//.test(t) || t.startsWith("www.")) return "site";
  if (/[\\]/.test(t) || /\.(exe|bat|cmd|msi|scr)$/.test(t)) return "program";
  return t.includes(".") ? "site" : "program";
}

/** The member in the one form the service and the PC compare: lower case, a file name, a host without "www.". */
export function normaliseMember(kind: MemberKind, text: string): { ok: true; member: ProgramMember } | { ok: false; error: string } {
  let v = text.trim().toLowerCase();
  if (kind === "program") {
    v = v.replace(/^.*[\\/]/, "");
    if (v === "" || v === "." || v === ".." || [...v].length > 260 || /[*?"<>|:\u0000-\u001f]/.test(v)) {
      return { ok: false, error: PROGRAM_RULE };
    }
    return { ok: true, member: { kind, value: v } };
  }
  // An address pasted whole keeps only its host; the rest is the shared host rule the PC compares by.
  v = normalizedHost(v.replace(/^[a-z][a-z0-9+.-]*:\/\//, "").replace(/[/:?#].*$/, "").replace(/\.+$/, ""));
  if (v.length > 253 || !HOST.test(v)) return { ok: false, error: SITE_RULE };
  return { ok: true, member: { kind, value: v } };
}

/** The limits as the form holds them: one text per weekday ("" is no limit), or one for every day. */
export interface LimitDraft {
  sameEveryDay: boolean;
  every: string;
  days: string[];
}

const minutesText = (m: number) => (m % 60 === 0 && m > 0 ? `${m / 60}시간` : m > 60 ? `${Math.floor(m / 60)}시간 ${m % 60}분` : String(m));

export function limitDraftOf(limits: readonly GroupLimit[]): LimitDraft {
  const days = [0, 1, 2, 3, 4, 5, 6].map((d) => {
    const limit = limits.find((l) => l.weekday === d);
    return limit ? minutesText(limit.daily_limit_minutes) : "";
  });
  const sameEveryDay = days.every((d) => d === days[0]);
  return { sameEveryDay, every: sameEveryDay ? (days[0] ?? "") : "", days };
}

/** The limits one save sends, or every problem at once. */
export function checkLimits(draft: LimitDraft): { ok: true; limits: GroupLimit[] } | { ok: false; errors: string[] } {
  const texts = draft.sameEveryDay ? Array(7).fill(draft.every) : draft.days;
  const limits: GroupLimit[] = [];
  const errors: string[] = [];
  for (const weekday of WEEK_ORDER) {
    const text = (texts[weekday] ?? "").trim();
    if (text === "") continue;
    const minutes = parseDuration(text);
    if (minutes === null || minutes < 0 || minutes > 1440) {
      errors.push(draft.sameEveryDay ? LIMIT_RULE : `${WEEKDAY_NAMES[weekday]}요일: ${LIMIT_RULE}`);
      if (draft.sameEveryDay) break;
      continue;
    }
    limits.push({ weekday, daily_limit_minutes: minutes });
  }
  limits.sort((a, b) => a.weekday - b.weekday);
  return errors.length ? { ok: false, errors } : { ok: true, limits };
}

/** Whether saving the form would change the saved limits (a form that does not read is a change). */
export function limitsChanged(draft: LimitDraft, saved: readonly GroupLimit[]): boolean {
  const checked = checkLimits(draft);
  return !checked.ok || JSON.stringify(checked.limits) !== JSON.stringify([...saved].sort((a, b) => a.weekday - b.weekday));
}

/** "매일 1시간", "월–금 1시간 · 토, 일 2시간", or "제한 없음" for a group's limits. */
export function limitsSummary(limits: readonly GroupLimit[]): string {
  if (limits.length === 0) return "요일별 제한 없음";
  const byMinutes = new Map<number, number[]>();
  for (const weekday of WEEK_ORDER) {
    const limit = limits.find((l) => l.weekday === weekday);
    if (limit) byMinutes.set(limit.daily_limit_minutes, [...(byMinutes.get(limit.daily_limit_minutes) ?? []), weekday]);
  }
  if (byMinutes.size === 1 && limits.length === 7) return `매일 ${formatMinutes(limits[0]!.daily_limit_minutes)}`;
  return [...byMinutes.entries()]
    .map(([minutes, days]) => `${days.map((d) => WEEKDAY_NAMES[d]).join(", ")} ${formatMinutes(minutes)}`)
    .join(" · ");
}

/** A group's line on the usage page: minutes used against the day's limit, and what is left of it. */
export interface GroupUsageLine {
  groupId: string;
  name: string;
  mode: GroupMode;
  used: number;
  limit: number | null;
  over: boolean;
  text: string;
  /** "30분 남음", "제한 없음", "항상 허용", "차단": the PC's own reckoning, from the shared rule. */
  left: string;
}

/** What is left of a group on the day of its usage row (the service gives that weekday's limit). */
export function leftOfRow(r: GroupUsageRow): string {
  const limit = r.mode === "limit" && r.daily_limit_minutes !== null ? r.daily_limit_minutes * 60 : null;
  return groupLeft(r, limit, r.used_seconds).text;
}

export function groupUsageLines(rows: readonly GroupUsageRow[], day: string): GroupUsageLine[] {
  return rows
    .filter((r) => r.usage_date === day)
    .map((r) => {
      const used = Math.floor(r.used_seconds / 60);
      const limit = r.mode === "limit" ? r.daily_limit_minutes : null;
      const text = limit === null ? `${formatMinutes(used)} 사용` : `${formatMinutes(used)} / ${formatMinutes(limit)}`;
      return { groupId: r.group_id, name: r.name, mode: r.mode, used, limit, over: limit !== null && used >= limit, text, left: leftOfRow(r) };
    });
}

/** One group's minutes on each of `days` (oldest first), each against that day's limit. */
export interface GroupDays {
  groupId: string;
  name: string;
  cells: Array<{ date: string; used: number; limit: number | null; over: boolean }>;
}

export function groupDays(rows: readonly GroupUsageRow[], days: readonly string[]): GroupDays[] {
  const groups = new Map<string, GroupDays>();
  const byDay = new Map<string, GroupUsageRow>();
  for (const r of rows) {
    if (!groups.has(r.group_id)) groups.set(r.group_id, { groupId: r.group_id, name: r.name, cells: [] });
    byDay.set(`${r.group_id}/${r.usage_date}`, r);
  }
  for (const group of groups.values()) {
    group.cells = days.map((date) => {
      const r = byDay.get(`${group.groupId}/${date}`);
      const used = r ? Math.floor(r.used_seconds / 60) : 0;
      const limit = r && r.mode === "limit" ? r.daily_limit_minutes : null;
      return { date, used, limit, over: limit !== null && used >= limit };
    });
  }
  return [...groups.values()];
}
