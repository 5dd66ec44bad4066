// Groups of programs and sites with their own rule: a daily limit, never
// counted against the day, or never allowed. Which group the foreground
// belongs to, and what that group decides now, are answered here so the PC
// and the guardian's console read the same rule.
import { decideWithoutDailyLimit, wallParts, type PolicyDecision, type PolicyInput } from "./policy";

export type ProgramGroupMode = "limit" | "always" | "blocked";

export interface ProgramGroupLimit {
  /** 0 = Sunday */
  weekday: number;
  daily_limit_minutes: number;
}

export interface ProgramGroupMember {
  kind: "program" | "site";
  /** Programs: a lower-case executable file name. Sites: a lower-case host name without "www.". */
  value: string;
}

export interface ProgramGroup {
  id: string;
  name: string;
  mode: ProgramGroupMode;
  limits: ProgramGroupLimit[];
  members: ProgramGroupMember[];
}

export interface ProgramUsage {
  group_id: string;
  usage_date: string;
  used_seconds: number;
}

/** What is known of the foreground: the program file, its version information, the site. */
export interface ForegroundProgram {
  /** The lower-case file name of the program ("minecraft.exe"). */
  processName?: string | null;
  /** ProductName from the file's version information (Windows) or the executable's real name (Linux). */
  productName?: string | null;
  /** OriginalFilename from the file's version information. */
  originalName?: string | null;
  /** The host of the browser's page, when known. */
  domain?: string | null;
  /** What the program file is, whatever its name: its build id, or a digest of its leading content. */
  programIdentity?: string | null;
}

/**
 * A program identity the PC saw under a group member's file name. A renamed
 * copy keeps the identity, so it belongs to that group too, for as long as the
 * group still holds that member (the guardian's list decides, not the record).
 */
export interface LearnedProgram {
  identity: string;
  groupId: string;
  /** The member's file name it was seen under. */
  member: string;
}

export interface ProgramGroupMatch {
  group: ProgramGroup;
  member: ProgramGroupMember;
  /**
   * "name": the file's own name; "version": only its product or original name (a renamed file);
   * "identity": only the file's identity, learned under a member's name (a renamed file).
   */
  by: "name" | "version" | "identity" | "site";
  /** The name that matched: the file name, the product/original name, the learned member, or the host. */
  matched: string;
}

const MODE_RANK: Record<ProgramGroupMode, number> = { blocked: 0, limit: 1, always: 2 };

const lower = (text: string | null | undefined): string => (text ?? "").trim().toLowerCase();

function withoutWww(host: string): string {
  return host.startsWith("www.") ? host.slice(4) : host;
}

/** A host as compared: lower case, no trailing dot, no "www.". */
export function normalizedHost(host: string | null | undefined): string {
  return withoutWww(lower(host).replace(/\.$/, ""));
}

function siteMatches(host: string, site: string): boolean {
  const want = normalizedHost(site);
  if (host === "" || want === "") return false;
  return host === want || host.endsWith(`.${want}`);
}

const withoutExe = (name: string): string => name.replace(/\.exe$/, "");

/** How a program member matches: by file name, else by the product or original name (renamed files). */
function programMatch(fg: ForegroundProgram, value: string): { by: "name" | "version"; matched: string } | null {
  const want = lower(value);
  if (want === "") return null;
  const file = lower(fg.processName);
  if (file !== "" && file === want) return { by: "name", matched: file };
  for (const name of [lower(fg.originalName), lower(fg.productName)]) {
    if (name !== "" && (name === want || withoutExe(name) === withoutExe(want))) return { by: "version", matched: name };
  }
  return null;
}

function memberMatch(fg: ForegroundProgram, host: string, member: ProgramGroupMember): Omit<ProgramGroupMatch, "group"> | null {
  if (member.kind === "site") return siteMatches(host, member.value) ? { member, by: "site", matched: host } : null;
  if (member.kind === "program") {
    const found = programMatch(fg, member.value);
    return found ? { member, ...found } : null;
  }
  return null;
}

/** A learned identity of the foreground's file whose member the group still holds. */
function identityMatch(group: ProgramGroup, identity: string, learned: readonly LearnedProgram[]): Omit<ProgramGroupMatch, "group"> | null {
  if (identity === "") return null;
  for (const entry of learned) {
    if (entry.identity !== identity || entry.groupId !== group.id) continue;
    const member = group.members.find((m) => m.kind === "program" && lower(m.value) === lower(entry.member));
    if (member) return { member, by: "identity", matched: member.value };
  }
  return null;
}

function groupMatch(group: ProgramGroup, fg: ForegroundProgram, host: string, learned: readonly LearnedProgram[]): Omit<ProgramGroupMatch, "group"> | null {
  for (const member of group.members) {
    const found = memberMatch(fg, host, member);
    if (found !== null) return found;
  }
  return identityMatch(group, fg.programIdentity ?? "", learned);
}

/**
 * The group the foreground belongs to. When several do (a browser's program
 * and its site, a program in two groups, or a file renamed to another group's
 * member), the strictest wins: blocked, then limited, then always allowed,
 * each in the service's order.
 */
export function matchProgramGroup(
  groups: readonly ProgramGroup[],
  fg: ForegroundProgram,
  learned: readonly LearnedProgram[] = [],
): ProgramGroupMatch | null {
  const host = normalizedHost(fg.domain);
  let best: ProgramGroupMatch | null = null;
  for (const group of groups) {
    const found = groupMatch(group, fg, host, learned);
    if (found === null) continue;
    if (best === null || MODE_RANK[group.mode] < MODE_RANK[best.group.mode]) best = { group, ...found };
  }
  return best;
}

export type ProgramGroupReason =
  | "NO_GROUP"
  | "NO_GROUP_LIMIT"
  | "WITHIN_GROUP_LIMIT"
  | "GROUP_LIMIT_WARNING"
  | "GROUP_LIMIT_REACHED"
  | "PROGRAM_BLOCKED"
  | "ALWAYS_ALLOWED"
  /** The day's own decision locks the PC; nothing of the group changes that. */
  | "DAY_LOCKED";

export interface ProgramGroupDecision {
  /** May the program or site be in use now. */
  allowed: boolean;
  reason: ProgramGroupReason;
  /** Seconds left of the group's limit today; null when the group has no limit today. */
  remainingSeconds: number | null;
  /** Whether its foreground time counts against the day's limit. */
  countsAgainstDay: boolean;
  /** The day's limit is used up, yet this program keeps the PC usable (always allowed, inside the windows). */
  beyondDailyLimit: boolean;
}

/** What the child reads when a group's time is used up: "게임 사용 시간이 끝났습니다". */
export function groupUsedText(name: string): string {
  return `${name} 사용 시간이 끝났습니다`;
}

export function groupBlockedText(name: string): string {
  return `${name}은(는) 사용할 수 없습니다`;
}

/** The warning comes this long before a group's limit. */
export const GROUP_WARNING_SECONDS = 60;

export interface ProgramGroupInput {
  group: ProgramGroup | null;
  /** Seconds the group was used today. */
  usedSeconds: number;
  /** The day's decision as the PC enforces it. */
  day: PolicyDecision;
  /** The rules the day's decision came from: the windows and forced lock are read again for always-allowed programs. */
  policy: PolicyInput;
}

/** The group's limit for the instant's weekday, in seconds; null when none is set for that day. */
export function groupLimitSeconds(group: ProgramGroup, now: Date, timeZone?: string | null): number | null {
  if (group.mode !== "limit") return null;
  const weekday = wallParts(now, timeZone).weekday;
  const limit = group.limits.find((l) => l.weekday === weekday);
  const minutes = limit?.daily_limit_minutes;
  return typeof minutes === "number" && Number.isFinite(minutes) ? Math.max(0, minutes) * 60 : null;
}

function result(allowed: boolean, reason: ProgramGroupReason, extra: Partial<ProgramGroupDecision> = {}): ProgramGroupDecision {
  return { allowed, reason, remainingSeconds: null, countsAgainstDay: true, beyondDailyLimit: false, ...extra };
}

/**
 * What the group decides for its program now. A blocked program is never
 * allowed. A lock of the day wins, except that an always-allowed program stays
 * usable when only the day's limit is used up: never in a forced lock nor
 * outside the allowed windows.
 */
export function decideProgramGroup(input: ProgramGroupInput): ProgramGroupDecision {
  const { group, day } = input;
  if (group?.mode === "blocked") return result(false, "PROGRAM_BLOCKED");
  if (group?.mode === "always") {
    if (day.allowed) return result(true, "ALWAYS_ALLOWED", { countsAgainstDay: false });
    const free = day.reason === "DAILY_LIMIT_EXCEEDED" && decideWithoutDailyLimit(input.policy).allowed;
    return free
      ? result(true, "ALWAYS_ALLOWED", { countsAgainstDay: false, beyondDailyLimit: true })
      : result(false, "DAY_LOCKED", { countsAgainstDay: false });
  }
  const limit = group ? groupLimitSeconds(group, input.policy.now, input.policy.timeZone) : null;
  // A count that cannot be read must not give the group more time.
  const used = Number.isFinite(input.usedSeconds) ? Math.max(0, input.usedSeconds) : Number.POSITIVE_INFINITY;
  const remainingSeconds = limit === null ? null : Math.max(0, limit - used);
  if (remainingSeconds === 0) return result(false, "GROUP_LIMIT_REACHED", { remainingSeconds });
  if (!day.allowed) return result(false, "DAY_LOCKED", { remainingSeconds });
  if (group === null) return result(true, "NO_GROUP");
  if (remainingSeconds === null) return result(true, "NO_GROUP_LIMIT");
  return remainingSeconds <= GROUP_WARNING_SECONDS
    ? result(true, "GROUP_LIMIT_WARNING", { remainingSeconds })
    : result(true, "WITHIN_GROUP_LIMIT", { remainingSeconds });
}
