import { describe, expect, it } from "vitest";
import { checkedProgramGroups, checkedProgramUsage } from "./programGroupRecords";
import type { DroppedEntry } from "./policyRecords";

const members = [{ kind: "program", value: "Minecraft.exe" }];

describe("checked program groups", () => {
  it.each<{ name: string; value: unknown; want: unknown; dropped: number }>([
    { name: "an older service sends none", value: undefined, want: [], dropped: 0 },
    { name: "null is none", value: null, want: [], dropped: 0 },
    { name: "not a list", value: { id: "g" }, want: [], dropped: 1 },
    {
      name: "a whole group, its member names in lower case",
      value: [{ id: "g", name: "게임", mode: "limit", limits: [{ weekday: 1, daily_limit_minutes: 60 }], members }],
      want: [{ id: "g", name: "게임", mode: "limit", limits: [{ weekday: 1, daily_limit_minutes: 60 }], members: [{ kind: "program", value: "minecraft.exe" }] }],
      dropped: 0,
    },
    {
      name: "an unknown mode is blocked, never free",
      value: [{ id: "g", name: "게임", mode: "free", limits: [], members }],
      want: [{ id: "g", mode: "blocked", limits: [] }],
      dropped: 1,
    },
    {
      name: "a limit that cannot be read is blocked, never unlimited",
      value: [{ id: "g", name: "게임", mode: "limit", limits: [{ weekday: 1, daily_limit_minutes: "60" }], members }],
      want: [{ id: "g", mode: "blocked" }],
      dropped: 1,
    },
    {
      name: "a group without members or id is left out",
      value: [{ name: "x", mode: "blocked", limits: [] }],
      want: [],
      dropped: 1,
    },
  ])("$name", ({ value, want, dropped }) => {
    const seen: DroppedEntry[] = [];
    expect(checkedProgramGroups(value, seen)).toMatchObject(want as object);
    expect(seen).toHaveLength(dropped);
  });
});

describe("checked program usage", () => {
  it("keeps whole counts, bounds them to a day and names the rest", () => {
    const seen: DroppedEntry[] = [];
    const kept = checkedProgramUsage(
      [
        { group_id: "a", usage_date: "d", used_seconds: 120 },
        { group_id: "b", usage_date: "d", used_seconds: 999_999 },
        { group_id: "c", usage_date: "d", used_seconds: -5 },
        { group_id: "d", usage_date: "d", used_seconds: "5" },
      ],
      seen,
    );
    expect(kept).toEqual([
      { group_id: "a", usage_date: "d", used_seconds: 120 },
      { group_id: "b", usage_date: "d", used_seconds: 86_400 },
    ]);
    expect(seen.map((d) => d.index)).toEqual([2, 3]);
  });
});
