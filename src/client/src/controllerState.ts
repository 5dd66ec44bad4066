// What the controller holds in memory. Only the JSON files outlive a restart.
import { emptyState, type ClientConfig, type ClientState } from "./clientState";
import type { GroupUsage } from "./runState";
import {
  dateKey,
  decidePolicy,
  forcedLockHolds,
  isKnownTimeZone,
  mayLowerForAlwaysAllowed,
  type LearnedProgram,
  type PolicyDecision,
  type PolicyInput,
  type ProgramGroupDecision,
} from "./policy";

export type { GroupUsage } from "./runState";

/** The group of the program or site in the foreground at the last sample, and its decision then. */
export interface ForegroundGroup {
  groupId: string;
  groupName: string;
  by: "name" | "version" | "identity" | "site";
  matched: string;
  processId: number | null;
  decision: ProgramGroupDecision;
}

/** A site that may not be used is in the foreground: the lock screen covers it, with this text. */
export interface SiteLock {
  groupId: string;
  text: string;
  /** Trusted ms until which the lock holds even when the site is not seen. */
  untilMs: number;
}

/** The child's latest time request as this client follows it. */
export interface TimeRequestState {
  id: string;
  minutes: number;
  status: "pending" | "granted" | "declined";
  grantedMinutes: number | null;
}

export interface ControllerState {
  config: ClientConfig | null;
  state: ClientState;
  /** The trusted instant last taken by the 15-second clock. */
  clock: Date;
  /** The guardian's zone for this PC (from the state's "pc"), or null for the system's own. */
  timeZone: string | null;
  /** The installer enrolled this machine: without a registration the PC stays locked. */
  enrolled: boolean;
  loading: boolean;
  /** The banner text of the screens; "" shows none. */
  errorText: string;
  exitRequested: boolean;
  paused: boolean;
  warningOpen: boolean;
  warningKey: string;
  /** The remaining minutes when the open warning was raised; it keeps showing them. */
  warningMinutes: number;
  lastSampledSlot: string;
  timeRequest: TimeRequestState | null;
  timeRequestDialogOpen: boolean;
  /** Why the last request could not be made; "" when none. */
  timeRequestError: string;
  /** Why the stored policy could not be used at all; null once the service's policy replaced it. */
  policyProblem: string | null;
  /** What failed in the page; while set the PC stays locked. */
  fault: string | null;
  /** False while the Windows session is locked or not at the console: no minute is counted then. */
  sessionActive: boolean;
  /** True between the host's suspend and resume. */
  suspended: boolean;
  groupUsage: GroupUsage;
  foreground: ForegroundGroup | null;
  /** Program identities seen under a group member's name: renamed copies are matched by them. */
  learnedPrograms: readonly LearnedProgram[];
  siteLock: SiteLock | null;
  /** The group the open warning is about; null for the day's own warning. */
  warningGroup: string | null;
  /**
   * The child lowered the lock to use always-allowed programs beyond the day's
   * limit. Memory only: a reload comes back locked.
   */
  alwaysAllowedLowered: boolean;
  /**
   * The service's state reached this run. Only then is the lock lowered: the
   * stored copy is the child's to edit while the PC is offline.
   */
  servedThisRun: boolean;
  /** Always the decision for `clock` and `state` (and the two problems above). */
  decision: PolicyDecision;
}

/** What decides besides the policy: a fault first, then a stored policy that could not be used. */
export type DecisionOverride = Pick<ControllerState, "fault" | "policyProblem"> & Partial<Pick<ControllerState, "siteLock">>;

export function timeZoneOf(state: ClientState): string | null {
  const zone = state.pc?.time_zone;
  return isKnownTimeZone(zone) ? zone : null;
}

/** A usage count of another date (a cache from yesterday, say) counts as 0. */
export function decide(state: ClientState, clock: Date, override?: DecisionOverride): PolicyDecision {
  if (override?.fault != null) return { allowed: false, reason: "CLIENT_FAULT", remainingMinutes: 0 };
  if (override?.policyProblem != null) return { allowed: false, reason: "STORED_POLICY_UNUSABLE", remainingMinutes: 0 };
  const day = decidePolicy(policyInputOf(state, clock));
  // The day's own lock says more than a site's, and is shown instead.
  const site = override?.siteLock;
  if (day.allowed && site && clock.getTime() < site.untilMs) return { ...day, allowed: false, reason: "SITE_NOT_ALLOWED" };
  return day;
}

/**
 * The lock may be lowered only while nothing but the day's limit locks, unpaused,
 * registered, and with the service's rules of this run (not an edited stored copy).
 */
export function mayLower(s: Pick<ControllerState, "config" | "paused" | "servedThisRun" | "decision" | "state" | "clock">): boolean {
  return (
    s.config !== null &&
    !s.paused &&
    s.servedThisRun &&
    mayLowerForAlwaysAllowed({ day: s.decision, policy: policyInputOf(s.state, s.clock), groups: s.state.programGroups })
  );
}

/** The rules of the state at the instant, as the day's decision reads them. */
export function policyInputOf(state: ClientState, clock: Date): PolicyInput {
  const timeZone = timeZoneOf(state);
  const usage = state.usageDaily?.usage_date === dateKey(clock, timeZone) ? state.usageDaily : null;
  return {
    now: clock,
    timeZone,
    schedules: state.schedules,
    scheduleWindows: state.scheduleWindows,
    bonusTimes: state.bonusTimes,
    usageDaily: usage,
    forcedLock: forcedLockHolds(state.pc, clock),
  };
}

export function initialControllerState(startedAt: Date): ControllerState {
  const state = emptyState(startedAt);
  return {
    config: null,
    state,
    clock: startedAt,
    timeZone: null,
    enrolled: false,
    loading: true,
    errorText: "",
    exitRequested: false,
    paused: false,
    warningOpen: false,
    warningKey: "",
    warningMinutes: 0,
    lastSampledSlot: "",
    timeRequest: null,
    timeRequestDialogOpen: false,
    timeRequestError: "",
    policyProblem: null,
    fault: null,
    sessionActive: true,
    suspended: false,
    groupUsage: { pcId: "", day: dateKey(startedAt), used: {}, pending: {} },
    foreground: null,
    siteLock: null,
    learnedPrograms: [],
    warningGroup: null,
    alwaysAllowedLowered: false,
    servedThisRun: false,
    decision: decide(state, startedAt),
  };
}
