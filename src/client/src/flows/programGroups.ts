// Groups of programs and sites, every foreground sample: which group is in
// front, its seconds counted (allowed, unpaused time only) and reported once
// a minute, and its rule enforced: the warning a minute before, a close
// request, the end of the program ten seconds later, and the lock screen over
// a site that may not be used.
import type { ClientConfig, ClientState } from "../clientState";
import { decide, policyInputOf, type ForegroundGroup, type GroupUsage, type SiteLock } from "../controllerState";
import type { ActiveWindowInfo } from "../host";
import {
  dateKey,
  decideProgramGroup,
  groupBlockedText,
  groupUsedText,
  matchProgramGroup, type ProgramGroup, type ProgramGroupDecision, type ProgramGroupMatch } from "../policy";
import { learnProgram } from "../learnedPrograms";
import type { GroupUsageEntry } from "../queues";
import type { ServiceResult } from "../service";
import { randomUuid } from "../uuid";
import { pcParams, type FlowContext } from "./context";
import { deliver } from "./delivery";

/** A sample counts at most this much: a page that slept does not count its sleep. */
const MAX_SAMPLE_MS = 15_000;
/** A group's seconds are reported once they make a minute. */
const REPORT_SECONDS = 60;
/** A program asked to close that is still there after this long is ended. */
export const CLOSE_GRACE_MS = 10_000;
/**
 * Samples come every 10 s, give or take the timers' jitter: a grace that has
 * all but passed at a sample is over, or the child would get a second 10 s.
 */
const GRACE_SLACK_MS = 1_000;
/** The lock over a site holds this long after the site was last seen. */
export const SITE_LOCK_HOLD_MS = 30_000;

/** What the step remembers between samples for one day; none of it needs to outlive a reload. */
export interface GroupTracker {
  day: string;
  lastSampleMs: number | null;
  /** Programs asked to close, by process id: ended when the grace has passed. */
  asked: Map<number, { groupId: string; program: string; atMs: number; reason: "limit" | "blocked" }>;
  /** Groups with a program asked to close or ended today: one that comes back is ended at once. */
  closedGroups: Set<string>;
  /** Processes already ended: asked once, never again. */
  endedPids: Set<number>;
  /** Processes the host could not end (elevated, another user's): covered while in front. */
  unendable: Set<number>;
  /** Events already reported today, by kind and subject. */
  reported: Set<string>;
}

export function createGroupTracker(): GroupTracker {
  return { day: "", lastSampleMs: null, asked: new Map(), closedGroups: new Set(), endedPids: new Set(), unendable: new Set(), reported: new Set() };
}

/** Seconds used today: the service's count or this PC's own, whichever is more. */
export function usedSecondsOf(state: ClientState, usage: GroupUsage, groupId: string, day: string): number {
  const service = state.programUsage.find((u) => u.group_id === groupId && u.usage_date === day)?.used_seconds ?? 0;
  const local = usage.day === day ? (usage.used[groupId] ?? 0) : 0;
  return Math.max(service, local);
}

function emptyUsage(pcId: string, day: string): GroupUsage {
  return { pcId, day, used: {}, pending: {} };
}

export function sendGroupUsage(ctx: FlowContext, config: ClientConfig, entry: GroupUsageEntry): Promise<ServiceResult> {
  return ctx.call("client_increment_group_usage", {
    ...pcParams(config),
    p_usage_date: entry.usageDate,
    p_group_id: entry.groupId,
    p_seconds: entry.seconds,
    p_request_id: entry.requestId,
  });
}

function reportSeconds(ctx: FlowContext, config: ClientConfig, day: string, groupId: string, seconds: number): Promise<void> {
  const entry: GroupUsageEntry = { requestId: randomUuid(), usageDate: day, groupId, seconds };
  return deliver(ctx, "group_usage_queue.json", entry, () => sendGroupUsage(ctx, config, entry));
}

/** A new day (or PC): the last day's unreported seconds go out, and the count starts at 0. */
async function startDay(ctx: FlowContext, config: ClientConfig, tracker: GroupTracker, day: string): Promise<void> {
  const old = ctx.snapshot().groupUsage;
  tracker.day = day;
  tracker.asked.clear();
  tracker.closedGroups.clear();
  tracker.endedPids.clear();
  tracker.reported.clear();
  if (old.day === day && old.pcId === config.pcId) return;
  ctx.update(() => ({ groupUsage: emptyUsage(config.pcId, day) }));
  if (old.pcId !== config.pcId) return;
  for (const [groupId, seconds] of Object.entries(old.pending)) {
    if (seconds > 0) await reportSeconds(ctx, config, old.day, groupId, seconds);
  }
}

function counting(ctx: FlowContext): boolean {
  const s = ctx.snapshot();
  // With the lock lowered only always-allowed programs are in front: their seconds count for their group.
  const inUse = s.decision.allowed || s.alwaysAllowedLowered;
  return s.config !== null && inUse && !s.paused && s.sessionActive && !s.suspended;
}

/** Adds the sample's seconds to its group; the minute that is full is taken out for its report. */
async function count(ctx: FlowContext, config: ClientConfig, group: ProgramGroup, day: string, seconds: number): Promise<void> {
  let full = 0;
  ctx.update((s) => {
    const usage = s.groupUsage;
    const used = usedSecondsOf(s.state, usage, group.id, day) + seconds;
    let pending = (usage.pending[group.id] ?? 0) + seconds;
    if (pending >= REPORT_SECONDS) {
      full = pending;
      pending = 0;
    }
    return {
      groupUsage: { ...usage, used: { ...usage.used, [group.id]: used }, pending: { ...usage.pending, [group.id]: pending } },
    };
  });
  if (full > 0) await reportSeconds(ctx, config, day, group.id, full);
}

function reportOnce(ctx: FlowContext, tracker: GroupTracker, key: string, type: string, message: string, metadata: Record<string, unknown>): void {
  if (tracker.reported.has(key)) return;
  tracker.reported.add(key);
  ctx.report(type, message, metadata);
}

/** The host ends a program only as the same user, never Norvik or the shell; a refusal is logged. */
async function closeProgram(ctx: FlowContext, processId: number, program: string, force: boolean): Promise<boolean> {
  try {
    await ctx.access.host.invoke("close_program", { processId, programName: program, force });
    return true;
  } catch (error) {
    await ctx.access.appendLog("A program of a group could not be closed.", {
      processId,
      program,
      force,
      error: error instanceof Error ? error.message : String(error),
    }).catch(() => undefined);
    return false;
  }
}

async function endProgram(ctx: FlowContext, tracker: GroupTracker, group: ProgramGroup, pid: number, program: string, reason: "limit" | "blocked") {
  tracker.asked.delete(pid);
  tracker.closedGroups.add(group.id);
  tracker.endedPids.add(pid);
  if (await closeProgram(ctx, pid, program, true)) {
    ctx.report("PROGRAM_ENDED", "A program of a group was ended.", { groupId: group.id, groupName: group.name, program, reason, forced: true });
  } else {
    tracker.unendable.add(pid);
  }
}

/** Programs asked to close whose grace has passed are ended, in front or not. */
async function endOverdue(ctx: FlowContext, tracker: GroupTracker, groups: readonly ProgramGroup[], nowMs: number): Promise<void> {
  for (const [pid, ask] of [...tracker.asked]) {
    if (nowMs - ask.atMs < CLOSE_GRACE_MS - GRACE_SLACK_MS) continue;
    const group = groups.find((g) => g.id === ask.groupId);
    if (group) await endProgram(ctx, tracker, group, pid, ask.program, ask.reason);
    else tracker.asked.delete(pid);
  }
}

async function enforceProgram(
  ctx: FlowContext,
  tracker: GroupTracker,
  match: ProgramGroupMatch,
  pid: number | null,
  program: string,
  reason: "limit" | "blocked",
  nowMs: number,
): Promise<void> {
  const { group } = match;
  if (pid === null || tracker.asked.has(pid) || tracker.endedPids.has(pid)) return;
  // Started again after a close today: no second grace.
  if (tracker.closedGroups.has(group.id)) return endProgram(ctx, tracker, group, pid, program, reason);
  tracker.closedGroups.add(group.id);
  tracker.asked.set(pid, { groupId: group.id, program, atMs: nowMs, reason });
  if (await closeProgram(ctx, pid, program, false)) {
    ctx.report("PROGRAM_ENDED", "A program of a group was asked to close.", { groupId: group.id, groupName: group.name, program, reason, forced: false });
  }
}

function foregroundOf(match: ProgramGroupMatch, decision: ProgramGroupDecision, pid: number | null): ForegroundGroup {
  return { groupId: match.group.id, groupName: match.group.name, by: match.by, matched: match.matched, processId: pid, decision };
}

function pidOf(info: Partial<ActiveWindowInfo>): number | null {
  const pid = info.processId;
  return typeof pid === "number" && Number.isInteger(pid) && pid > 0 ? pid : null;
}

export async function programGroupStep(ctx: FlowContext, config: ClientConfig, tracker: GroupTracker): Promise<void> {
  const now = ctx.now();
  const nowMs = now.getTime();
  const day = dateKey(now, ctx.timeZone());
  const before = ctx.snapshot();
  const groups = before.state.programGroups;
  // Without groups (an older service, or none set) nothing is asked or changed.
  if (groups.length === 0 && Object.keys(before.groupUsage.pending).length === 0) {
    tracker.lastSampleMs = null;
    if (before.foreground !== null || before.siteLock !== null) ctx.update(() => ({ foreground: null, siteLock: null }));
    return;
  }
  if (tracker.day !== day || before.groupUsage.pcId !== config.pcId) await startDay(ctx, config, tracker, day);
  if (groups.length === 0) return;
  await endOverdue(ctx, tracker, groups, nowMs);

  let info: Partial<ActiveWindowInfo>;
  try {
    info = (await ctx.access.host.invoke("get_active_window")) ?? {};
  } catch {
    tracker.lastSampleMs = null;
    return;
  }
  const elapsed = tracker.lastSampleMs === null ? 0 : Math.min(Math.max(nowMs - tracker.lastSampleMs, 0), MAX_SAMPLE_MS);
  tracker.lastSampleMs = nowMs;
  const program = info.processName || "unknown";
  const match = matchProgramGroup(groups, info, before.learnedPrograms);
  if (match) {
    const learned = learnProgram(before.learnedPrograms, match, info.programIdentity);
    if (learned !== before.learnedPrograms) ctx.update(() => ({ learnedPrograms: learned }));
  }
  const seconds = Math.round(elapsed / 1000);
  if (match && match.group.mode !== "blocked" && seconds > 0 && counting(ctx)) await count(ctx, config, match.group, day, seconds);

  const s = ctx.snapshot();
  const pid = pidOf(info);
  if (match === null) {
    settleSiteLock(ctx, nowMs, null);
    if (s.foreground !== null) ctx.update(() => ({ foreground: null }));
    return;
  }
  const { group } = match;
  const used = usedSecondsOf(s.state, s.groupUsage, group.id, day);
  const dayDecision = decide(s.state, now, { fault: s.fault, policyProblem: s.policyProblem });
  const decision = decideProgramGroup({ group, usedSeconds: used, day: dayDecision, policy: policyInputOf(s.state, now) });
  ctx.update(() => ({ foreground: foregroundOf(match, decision, pid) }));

  if (match.by === "version" || match.by === "identity") {
    const how = match.by === "version" ? "its version information" : "the identity of its file";
    reportOnce(ctx, tracker, `renamed:${program}:${group.id}`, "PROGRAM_RENAMED_MATCH", `A renamed program was matched by ${how}.`, {
      groupId: group.id,
      fileName: program,
      matchedName: match.matched,
      by: match.by,
    });
  }
  if (decision.reason === "GROUP_LIMIT_WARNING") warn(ctx, group, day);
  const reason = decision.reason === "PROGRAM_BLOCKED" ? "blocked" : decision.reason === "GROUP_LIMIT_REACHED" ? "limit" : null;
  if (reason === null) {
    settleSiteLock(ctx, nowMs, null);
    return;
  }
  const subject = match.by === "site" ? { site: match.matched } : { program };
  if (reason === "limit") {
    reportOnce(ctx, tracker, `reached:${group.id}`, "PROGRAM_GROUP_LIMIT_REACHED", "A group's time for today is used up.", {
      groupId: group.id,
      groupName: group.name,
      usedMinutes: Math.floor(used / 60),
    });
  } else {
    reportOnce(ctx, tracker, `blocked:${group.id}:${match.matched}`, "PROGRAM_BLOCKED", "A blocked program or site was in the foreground.", {
      groupId: group.id,
      groupName: group.name,
      ...subject,
    });
  }
  const text = reason === "limit" ? groupUsedText(group.name) : groupBlockedText(group.name);
  if (match.by === "site") {
    settleSiteLock(ctx, nowMs, { groupId: group.id, text, untilMs: nowMs + SITE_LOCK_HOLD_MS });
  } else {
    await enforceProgram(ctx, tracker, match, pid, program, reason, nowMs);
    // A program that cannot be ended (run elevated or as another user), or one without a process id,
    // is covered like a site while it is in front: it must never stay usable.
    const stays = pid === null || tracker.unendable.has(pid);
    settleSiteLock(ctx, nowMs, stays ? { groupId: group.id, text, untilMs: nowMs + SITE_LOCK_HOLD_MS } : null);
  }
}

/** A site seen sets or renews the lock; otherwise it ends once its hold has passed. */
function settleSiteLock(ctx: FlowContext, nowMs: number, seen: SiteLock | null): void {
  const current = ctx.snapshot().siteLock;
  if (seen !== null) ctx.update(() => ({ siteLock: seen }));
  else if (current !== null && nowMs >= current.untilMs) ctx.update(() => ({ siteLock: null }));
}

/** The warning a minute before a group's limit, once per group and day. */
function warn(ctx: FlowContext, group: ProgramGroup, day: string): void {
  const key = `group:${day}:${group.id}`;
  ctx.update((s) => (s.warningKey === key ? {} : { warningOpen: true, warningKey: key, warningMinutes: 1, warningGroup: group.name }));
}
