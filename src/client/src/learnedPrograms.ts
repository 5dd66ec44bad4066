// Program identities seen under a group member's file name, so that a renamed
// copy of the program is known as what it is. Kept in "run_state.json", which
// the child can edit: a record only ever adds a match (the strictest group
// still wins), and a list that cannot be read is "nothing learned", which
// leaves the name match as it was.
import type { LearnedProgram, ProgramGroupMatch } from "./policy";
import { isRecord } from "./policyRecords";

/** The most identities kept; the least recently seen goes first. */
export const MAX_LEARNED_PROGRAMS = 200;
const MAX_ID_LENGTH = 100;
const MAX_MEMBER_LENGTH = 260;
const IDENTITY = /^(elf-build-id|sha256):[0-9a-f]{2,128}$/;

/** The host's identity of a program file, or null when it is not one. */
export function programIdentityOf(value: unknown): string | null {
  return typeof value === "string" && IDENTITY.test(value) ? value : null;
}

function isLearnedProgram(v: unknown): v is LearnedProgram {
  return (
    isRecord(v) &&
    programIdentityOf(v.identity) !== null &&
    typeof v.groupId === "string" &&
    v.groupId.length > 0 &&
    v.groupId.length <= MAX_ID_LENGTH &&
    typeof v.member === "string" &&
    v.member.length > 0 &&
    v.member.length <= MAX_MEMBER_LENGTH
  );
}

export function isLearnedProgramList(v: unknown): v is LearnedProgram[] {
  return Array.isArray(v) && v.length <= MAX_LEARNED_PROGRAMS && v.every(isLearnedProgram);
}

/**
 * The list after a program matched a group by its own file name: its identity
 * now belongs to that member, most recent first. Anything else leaves it as it was.
 */
export function learnProgram(list: readonly LearnedProgram[], match: ProgramGroupMatch, identity: unknown): readonly LearnedProgram[] {
  const id = programIdentityOf(identity);
  if (id === null || match.by !== "name" || match.member.kind !== "program") return list;
  const entry: LearnedProgram = { identity: id, groupId: match.group.id, member: match.member.value };
  if (!isLearnedProgram(entry)) return list;
  const first = list[0];
  if (first && first.identity === id && first.groupId === entry.groupId && first.member === entry.member) return list;
  const rest = list.filter((e) => !(e.identity === id && e.groupId === entry.groupId));
  return [entry, ...rest].slice(0, MAX_LEARNED_PROGRAMS);
}
