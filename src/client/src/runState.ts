// "run_state.json": what one run of the client leaves for the next, saved with
// every clock tick. It feeds reports (how the last run ended, an unfinished
// offline period), the clock's floor and the partial minute of use, so a
// member of the wrong shape is left out and named rather than believed.
import { isLearnedProgramList } from "./learnedPrograms";
import type { LearnedProgram } from "./policy";
import { MAX_DAY_SECONDS } from "./programGroupRecords";
import { isRecord, type DroppedEntry } from "./policyRecords";

/** The allowed, unpaused time of use not yet counted as a minute, for one PC and day. */
export interface PartialMinute {
  pcId: string;
  day: string;
  countedMs: number;
}

/** Today's seconds per group as this PC knows them, and those not yet reported. */
export interface GroupUsage {
  pcId: string;
  day: string;
  /** Group id to seconds used today: the service's count or this PC's, whichever is more. */
  used: Record<string, number>;
  /** Group id to seconds counted but not yet handed to a report. */
  pending: Record<string, number>;
}

/** A registration the service refused; kept so that a restart does not use it again. */
export interface LostRegistration {
  pcId: string;
  since: string;
  error: string;
}

export interface RunState {
  lastAliveAt: string;
  lastServiceAt: string | null;
  exitApproved: boolean;
  /** Set while the session ends (shut down, log off): such an end is not the child's doing. */
  endedBy: "shutdown" | "logoff" | null;
  systemZone: string;
  offlineSince: string | null;
  offlineMinutes: number;
  partialMinute: PartialMinute | null;
  /** Today's seconds per group of programs and sites, with those not yet reported. */
  groupUsage: GroupUsage | null;
  /** Program identities seen under a group member's name; absent or damaged: nothing learned. */
  learnedPrograms: readonly LearnedProgram[];
  lostRegistration: LostRegistration | null;
}

const MINUTE_MS = 60_000;
/** More offline minutes than a year holds is no count. */
const MAX_OFFLINE_MINUTES = 366 * 1440;

const isInstant = (v: unknown): v is string => typeof v === "string" && Number.isFinite(Date.parse(v));
const orNull =
  (check: (v: unknown) => boolean) =>
  (v: unknown): boolean =>
    v === null || check(v);

function isPartialMinute(v: unknown): v is PartialMinute {
  return (
    isRecord(v) &&
    typeof v.pcId === "string" &&
    typeof v.day === "string" &&
    typeof v.countedMs === "number" &&
    Number.isFinite(v.countedMs) &&
    v.countedMs >= 0 &&
    v.countedMs < MINUTE_MS
  );
}

function isSecondsByGroup(v: unknown): v is Record<string, number> {
  return isRecord(v) && Object.values(v).every((n) => Number.isInteger(n) && (n as number) >= 0 && (n as number) <= MAX_DAY_SECONDS);
}

function isGroupUsage(v: unknown): v is GroupUsage {
  return isRecord(v) && typeof v.pcId === "string" && typeof v.day === "string" && isSecondsByGroup(v.used) && isSecondsByGroup(v.pending);
}

function isLostRegistration(v: unknown): v is LostRegistration {
  return isRecord(v) && typeof v.pcId === "string" && isInstant(v.since) && typeof v.error === "string";
}

const MEMBERS: { [K in keyof RunState]: (value: unknown) => boolean } = {
  lastAliveAt: isInstant,
  lastServiceAt: orNull(isInstant),
  exitApproved: (v) => typeof v === "boolean",
  endedBy: (v) => v === null || v === "shutdown" || v === "logoff",
  systemZone: (v) => typeof v === "string",
  offlineSince: orNull(isInstant),
  offlineMinutes: (v) => Number.isInteger(v) && (v as number) >= 0 && (v as number) <= MAX_OFFLINE_MINUTES,
  partialMinute: orNull(isPartialMinute),
  groupUsage: orNull(isGroupUsage),
  learnedPrograms: isLearnedProgramList,
  lostRegistration: orNull(isLostRegistration),
};

/**
 * The members that can be believed; absent ones stay absent (an older client
 * wrote fewer). A file that is not an object gives nothing at all.
 */
export function restoreRunState(value: unknown): { record: Partial<RunState>; dropped: DroppedEntry[] } {
  const dropped: DroppedEntry[] = [];
  if (value === null || value === undefined) return { record: {}, dropped };
  if (!isRecord(value)) {
    dropped.push({ list: "run_state", index: -1, problem: "the file does not hold an object" });
    return { record: {}, dropped };
  }
  const record: Partial<Record<keyof RunState, unknown>> = {};
  for (const [name, ok] of Object.entries(MEMBERS) as Array<[keyof RunState, (v: unknown) => boolean]>) {
    if (!(name in value)) continue;
    if (ok(value[name])) record[name] = value[name];
    else dropped.push({ list: name, index: -1, problem: "not of the expected shape" });
  }
  return { record: record as Partial<RunState>, dropped };
}
