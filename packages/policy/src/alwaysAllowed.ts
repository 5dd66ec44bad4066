// The lock lowered for always-allowed programs once the day's limit is used
// up: when it may be lowered at all, and whether what is in front now may keep
// it lowered. Anything not known to be allowed puts the lock back.
import { decideWithoutDailyLimit, type PolicyDecision, type PolicyInput } from "./policy";
import { matchProgramGroup, type ForegroundProgram, type LearnedProgram, type ProgramGroup, type ProgramGroupMember } from "./programGroups";

/**
 * The desktop shell's programs the child needs to switch to another window
 * (taskbar, Start menu). A file of this name counts only when its version
 * information names the same file: a program renamed to "explorer.exe" does not.
 */
export const DESKTOP_SHELL_PROGRAMS: readonly string[] = ["explorer.exe", "startmenuexperiencehost.exe", "shellexperiencehost.exe"];

/** How often the foreground is checked while the lock is lowered. */
export const LOWERED_CHECK_MS = 1_000;

/** The always-allowed groups that name at least one program or site. */
export function alwaysAllowedGroups(groups: readonly ProgramGroup[]): ProgramGroup[] {
  return groups.filter((g) => g.mode === "always" && g.members.length > 0);
}

export interface LowerInput {
  /** The day's decision as the PC enforces it. */
  day: PolicyDecision;
  policy: PolicyInput;
  groups: readonly ProgramGroup[];
}

/**
 * The lock may be lowered only when nothing but the day's limit holds it: in
 * an allowed window, without a forced lock, on a day with a rule, and with a
 * program or site that is always allowed.
 */
export function mayLowerForAlwaysAllowed({ day, policy, groups }: LowerInput): boolean {
  return (
    day.reason === "DAILY_LIMIT_EXCEEDED" && decideWithoutDailyLimit(policy).allowed && alwaysAllowedGroups(groups).length > 0
  );
}

export type LoweredReason =
  | "ALWAYS_ALLOWED"
  | "OWN_WINDOW"
  | "DESKTOP_SHELL"
  | "OTHER_PROGRAM"
  | "RENAMED_PROGRAM"
  | "PROBE_UNREADABLE"
  | "DAY_LOCKED";

export interface LoweredInput extends LowerInput {
  /** What the probe saw in front; null when it could not be read. */
  foreground: ForegroundProgram | null;
  /** Norvik's own window has the focus (known from the page, not from a name the child can copy). */
  ownWindowInFront: boolean;
  /** Identities the PC saw under group members' names: a game copied to an always-allowed name is still the game. */
  learned?: readonly LearnedProgram[];
}

export interface LoweredDecision {
  keepLowered: boolean;
  reason: LoweredReason;
  /** The always-allowed group in front, for counting its seconds. */
  group: ProgramGroup | null;
}

const lower = (text: string | null | undefined): string => (text ?? "").trim().toLowerCase();
const withoutExe = (name: string): string => name.replace(/\.exe$/, "");

function isDesktopShell(fg: ForegroundProgram): boolean {
  const file = lower(fg.processName);
  return DESKTOP_SHELL_PROGRAMS.includes(file) && withoutExe(lower(fg.originalName)) === withoutExe(file);
}

function namesMember(name: string, members: readonly ProgramGroupMember[]): boolean {
  return members.some((m) => m.kind === "program" && withoutExe(lower(m.value)) === withoutExe(name));
}

/**
 * A program that matched by its file name but whose version information names
 * another file, not of the group: a copy renamed to look always allowed.
 */
function renamedInto(fg: ForegroundProgram, group: ProgramGroup): boolean {
  const original = lower(fg.originalName);
  if (original === "" || withoutExe(original) === withoutExe(lower(fg.processName))) return false;
  return !namesMember(original, group.members);
}

const keep = (reason: LoweredReason, group: ProgramGroup | null = null): LoweredDecision => ({ keepLowered: true, reason, group });
const back = (reason: LoweredReason): LoweredDecision => ({ keepLowered: false, reason, group: null });

/** Whether the lowered lock stays lowered for what is in front now. */
export function decideLoweredLock(input: LoweredInput): LoweredDecision {
  if (!mayLowerForAlwaysAllowed(input)) return back("DAY_LOCKED");
  if (input.ownWindowInFront) return keep("OWN_WINDOW");
  const fg = input.foreground;
  const file = lower(fg?.processName);
  if (fg === null || file === "" || file === "unknown") return back("PROBE_UNREADABLE");
  const match = matchProgramGroup(input.groups, fg, input.learned);
  if (match !== null) {
    if (match.group.mode !== "always") return back("OTHER_PROGRAM");
    if (match.by === "name" && renamedInto(fg, match.group)) return back("RENAMED_PROGRAM");
    return keep("ALWAYS_ALLOWED", match.group);
  }
  return isDesktopShell(fg) ? keep("DESKTOP_SHELL") : back("OTHER_PROGRAM");
}
