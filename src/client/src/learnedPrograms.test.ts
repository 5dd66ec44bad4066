import { describe, expect, it } from "vitest";
import { learnProgram, MAX_LEARNED_PROGRAMS } from "./learnedPrograms";
import { matchProgramGroup, type LearnedProgram, type ProgramGroup } from "./policy";

const games: ProgramGroup = { id: "g", name: "게임", mode: "limit", limits: [], members: [{ kind: "program", value: "game" }] };
const sites: ProgramGroup = { id: "s", name: "영상", mode: "limit", limits: [], members: [{ kind: "site", value: "video.example" }] };
const identity = (n: number) => `sha256:${n.toString(16).padStart(4, "0")}`;

function seen(list: readonly LearnedProgram[], fg: { processName?: string; originalName?: string; domain?: string }, id: unknown) {
  const match = matchProgramGroup([games, sites], fg, list);
  return match ? learnProgram(list, match, id) : list;
}

describe("learnProgram", () => {
  it("keeps the most recently seen identities, each once, up to its bound", () => {
    let list: readonly LearnedProgram[] = [];
    for (let n = 0; n <= MAX_LEARNED_PROGRAMS; n += 1) list = seen(list, { processName: "game" }, identity(n));
    expect(list).toHaveLength(MAX_LEARNED_PROGRAMS);
    expect(list[0]).toEqual({ identity: identity(MAX_LEARNED_PROGRAMS), groupId: "g", member: "game" });
    expect(list.some((e) => e.identity === identity(0))).toBe(false);
    // Seen again: moved to the front, not kept twice.
    list = seen(list, { processName: "game" }, identity(5));
    expect(list[0]?.identity).toBe(identity(5));
    expect(list.filter((e) => e.identity === identity(5))).toHaveLength(1);
    expect(list).toHaveLength(MAX_LEARNED_PROGRAMS);
  });

  it("learns only a program seen under a member's own name, with an identity of the host's form", () => {
    const cases: Array<[string, { processName?: string; originalName?: string; domain?: string }, unknown]> = [
      ["a renamed copy matched by its version information", { processName: "copy", originalName: "game" }, identity(1)],
      ["a site", { processName: "browser", domain: "video.example" }, identity(1)],
      ["no identity", { processName: "game" }, null],
      ["an identity of another form", { processName: "game" }, "md5:0a0b"],
      ["an identity far too long", { processName: "game" }, `sha256:${"a".repeat(200)}`],
    ];
    for (const [what, fg, id] of cases) expect(seen([], fg, id), what).toEqual([]);
  });
});
