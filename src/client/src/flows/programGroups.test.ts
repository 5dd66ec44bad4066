import { afterEach, describe, expect, it, vi } from "vitest";
import type { ClientState } from "../clientState";
import { dateKey, type ProgramGroup } from "../policy";
import { MAX_LEARNED_PROGRAMS } from "../learnedPrograms";
import { eventsOf } from "../testing/events";
import { fail, ok } from "../testing/fakeService";
import { at, harness, policyState, type Harness } from "../testing/harness";

// The harness's day on the test's clock: 120 minutes, 09:00-18:00.
const TODAY = dateKey(at(10));
const WEEKDAY = at(10).getDay();
const ANY_ID: unknown = expect.any(String);

const games: ProgramGroup = {
  id: "g-games",
  name: "게임",
  mode: "limit",
  limits: [{ weekday: WEEKDAY, daily_limit_minutes: 30 }],
  members: [{ kind: "program", value: "minecraft.exe" }],
};
const banned: ProgramGroup = {
  id: "g-banned",
  name: "차단 목록",
  mode: "blocked",
  limits: [],
  members: [
    { kind: "program", value: "minecraft.exe" },
    { kind: "site", value: "youtube.com" },
  ],
};
const school: ProgramGroup = { id: "g-school", name: "학교", mode: "always", limits: [], members: [{ kind: "program", value: "school.exe" }] };

function stateWith(groups: ProgramGroup[], usedSeconds?: Record<string, number>): ClientState {
  const programUsage = Object.entries(usedSeconds ?? {}).map(([group_id, used_seconds]) => ({ group_id, usage_date: TODAY, used_seconds }));
  return policyState({ programGroups: groups, programUsage });
}

function game(h: Harness, processId = 777, processName = "minecraft.exe", extra: Record<string, unknown> = {}) {
  h.host.activeWindow = { processName, windowTitle: "Minecraft", url: null, domain: null, processId, ...extra };
}

const groupReports = (h: Harness) => h.service.callsOf("client_increment_group_usage");
const usedOf = (h: Harness, id: string) => h.controller.getState().groupUsage.used[id] ?? 0;

afterEach(() => {
  vi.useRealTimers();
});

describe("counting a group's seconds", () => {
  it("counts allowed, unpaused seconds and reports each full minute once", async () => {
    const h = harness({ cache: stateWith([games]) });
    game(h);
    await h.start();
    // The first sample only starts the count: it knows nothing of the time before it.
    await h.advance(70_000);
    expect(usedOf(h, games.id)).toBe(60);
    expect(groupReports(h)).toEqual([
      { p_pc_id: "pc-1", p_machine_id: "machine-1", p_usage_date: TODAY, p_group_id: games.id, p_seconds: 60, p_request_id: ANY_ID },
    ]);

    h.controller.pause();
    await h.advance(120_000);
    expect(usedOf(h, games.id)).toBe(60);
    expect(groupReports(h)).toHaveLength(1);
  });

  it("counts nothing for a program outside every group, nor outside the allowed windows", async () => {
    const h = harness({ cache: stateWith([games]), now: at(20) });
    game(h);
    await h.start();
    await h.advance(120_000);
    expect(usedOf(h, games.id)).toBe(0);
    h.host.activeWindow = { processName: "notepad.exe", windowTitle: null, url: null, domain: null, processId: 5 };
    await h.advance(60_000);
    expect(groupReports(h)).toEqual([]);
  });

  it("resumes from the service's count, never below it", async () => {
    const h = harness({ cache: stateWith([games], { [games.id]: 600 }) });
    game(h);
    await h.start();
    await h.advance(20_000);
    expect(usedOf(h, games.id)).toBe(610);
  });

  it("keeps its seconds, reported or not, across a reload of the page", async () => {
    const first = harness({ cache: stateWith([games]) });
    game(first);
    await first.start();
    // 30 s counted by the sample at 40 s, none reported yet, saved with the tick at 45 s.
    await first.advance(45_000);
    expect(groupReports(first)).toEqual([]);
    const saved = first.host.file("run_state.json");
    first.controller.dispose();

    const second = harness({ cache: stateWith([games]), now: at(10, 1) });
    second.host.setFile("run_state.json", saved);
    game(second);
    await second.start();
    expect(usedOf(second, games.id)).toBe(30);
    await second.advance(40_000);
    // The 30 s of the first page and 30 s of this one make the first minute.
    expect(groupReports(second)).toEqual([expect.objectContaining({ p_group_id: games.id, p_seconds: 60 })]);
    expect(usedOf(second, games.id)).toBe(60);
  });

  it("a minute the service does not take waits in its queue and goes out once, with its request id", async () => {
    const h = harness({ cache: stateWith([games]) });
    h.service.on("client_increment_group_usage", () => fail("TypeError: Failed to fetch"));
    game(h);
    await h.start();
    await h.advance(70_000);
    const queued = h.host.file("group_usage_queue.json") as Array<{ requestId: string; seconds: number }>;
    expect(queued).toEqual([{ requestId: ANY_ID, usageDate: TODAY, groupId: games.id, seconds: 60 }]);

    h.service.on("client_increment_group_usage", () => ok());
    h.host.activeWindow = { processName: "notepad.exe", windowTitle: null, url: null, domain: null, processId: 5 };
    await h.advance(120_000);
    const sent = groupReports(h).filter((c) => c.p_request_id === queued[0]?.requestId);
    expect(sent.length).toBeGreaterThanOrEqual(2);
    expect(h.host.file("group_usage_queue.json")).toEqual([]);
    await h.advance(120_000);
    expect(groupReports(h).filter((c) => c.p_request_id === queued[0]?.requestId)).toHaveLength(sent.length);
  });

  it("an always-allowed program does not count against the day", async () => {
    const h = harness({ cache: stateWith([school]) });
    h.host.activeWindow = { processName: "school.exe", windowTitle: null, url: null, domain: null, processId: 9 };
    await h.start();
    await h.advance(5 * 60_000);
    expect(h.service.callsOf("client_increment_usage_daily")).toEqual([]);
    expect(h.controller.getState().state.usageDaily.used_minutes).toBe(0);
    expect(usedOf(h, school.id)).toBeGreaterThan(0);
  });

  it("an older service without groups: the probe is not asked more and nothing is closed", async () => {
    const h = harness();
    game(h);
    await h.start();
    await h.advance(2 * 60_000);
    expect(h.host.callsOf("close_program")).toEqual([]);
    expect(groupReports(h)).toEqual([]);
    expect(h.controller.getState().foreground).toBeNull();
  });
});

describe("enforcing a group's rule", () => {
  it("warns a minute before the limit, naming the group", async () => {
    const h = harness({ cache: stateWith([games], { [games.id]: 30 * 60 - 70 }) });
    game(h);
    await h.start();
    await h.advance(10_000);
    expect(h.controller.getState()).toMatchObject({ warningOpen: false });
    await h.advance(10_000);
    expect(h.controller.getState()).toMatchObject({ warningOpen: true, warningGroup: "게임", warningMinutes: 1 });
    expect(h.host.callsOf("close_program")).toEqual([]);
  });

  it("the child's program at its limit is asked to close, ended 10 s later, and ended at once when started again", async () => {
    const h = harness({ cache: stateWith([games], { [games.id]: 30 * 60 }) });
    game(h, 777);
    await h.start();
    await h.advance(10_000);
    expect(h.host.callsOf("close_program")).toEqual([{ processId: 777, programName: "minecraft.exe", force: false }]);
    // The child must not get a second grace by keeping it in front.
    await h.advance(10_000);
    expect(h.host.callsOf("close_program")).toEqual([
      { processId: 777, programName: "minecraft.exe", force: false },
      { processId: 777, programName: "minecraft.exe", force: true },
    ]);
    game(h, 778);
    await h.advance(10_000);
    expect(h.host.callsOf("close_program").at(-1)).toEqual({ processId: 778, programName: "minecraft.exe", force: true });
    expect(eventsOf(h, "PROGRAM_GROUP_LIMIT_REACHED")).toEqual([
      { type: "PROGRAM_GROUP_LIMIT_REACHED", metadata: { groupId: games.id, groupName: "게임", usedMinutes: 30 } },
    ]);
    expect(eventsOf(h, "PROGRAM_ENDED").map((e) => e.metadata)).toEqual([
      { groupId: games.id, groupName: "게임", program: "minecraft.exe", reason: "limit", forced: false },
      { groupId: games.id, groupName: "게임", program: "minecraft.exe", reason: "limit", forced: true },
      { groupId: games.id, groupName: "게임", program: "minecraft.exe", reason: "limit", forced: true },
    ]);
  });

  it("a program asked to close is ended after its grace even when moved out of the foreground", async () => {
    const h = harness({ cache: stateWith([banned]) });
    game(h, 777);
    await h.start();
    await h.advance(10_000);
    h.host.activeWindow = { processName: "notepad.exe", windowTitle: null, url: null, domain: null, processId: 5 };
    await h.advance(10_000);
    expect(h.host.callsOf("close_program")).toEqual([
      { processId: 777, programName: "minecraft.exe", force: false },
      { processId: 777, programName: "minecraft.exe", force: true },
    ]);
  });

  it("a renamed copy of a blocked program is found by its version information", async () => {
    const h = harness({ cache: stateWith([banned]) });
    game(h, 901, "homework.exe", { originalName: "Minecraft.exe", productName: "Minecraft Launcher" });
    await h.start();
    await h.advance(10_000);
    expect(h.host.callsOf("close_program")).toEqual([{ processId: 901, programName: "homework.exe", force: false }]);
    expect(eventsOf(h, "PROGRAM_RENAMED_MATCH").map((e) => e.metadata)).toEqual([
      { groupId: banned.id, fileName: "homework.exe", matchedName: "minecraft.exe", by: "version" },
    ]);
    expect(eventsOf(h, "PROGRAM_BLOCKED").map((e) => e.metadata)).toEqual([
      { groupId: banned.id, groupName: "차단 목록", program: "homework.exe" },
    ]);
  });

  it("a blocked site is covered by the lock screen with the reason until it is left", async () => {
    const h = harness({ cache: stateWith([banned]) });
    h.host.activeWindow = { processName: "firefox.exe", windowTitle: null, url: "https://m.youtube.com/", domain: "m.youtube.com", processId: 50 };
    await h.start();
    await h.advance(10_000);
    const locked = h.controller.getState();
    expect(locked.decision).toMatchObject({ allowed: false, reason: "SITE_NOT_ALLOWED" });
    expect(locked.siteLock?.text).toBe("차단 목록은(는) 사용할 수 없습니다");
    expect(h.host.callsOf("set_system_lock_mode").at(-1)).toEqual({ locked: true });
    // The browser, with the child's other tabs, is not ended for a site.
    expect(h.host.callsOf("close_program")).toEqual([]);

    h.host.activeWindow = { processName: "norvik.exe", windowTitle: null, url: null, domain: null, processId: 1 };
    await h.advance(40_000);
    expect(h.controller.getState().decision.allowed).toBe(true);
    expect(h.host.callsOf("set_system_lock_mode").at(-1)).toEqual({ locked: false });
  });
  it("a program the host cannot end (elevated, another user's, no process id) is covered while in front", async () => {
    for (const [name, pid] of [["refused", 777], ["no process id", null]] as const) {
      const h = harness({ cache: stateWith([banned]) });
      h.host.failWhen((command, args) => (command === "close_program" && (args as { force?: boolean }).force ? "Access is denied." : null));
      game(h, pid ?? 0, "minecraft.exe", pid === null ? { processId: null } : {});
      await h.start();
      await h.advance(20_000);
      expect(h.controller.getState().decision, name).toMatchObject({ allowed: false, reason: "SITE_NOT_ALLOWED" });
      expect(h.controller.getState().siteLock?.text, name).toBe("차단 목록은(는) 사용할 수 없습니다");
      expect(h.host.callsOf("set_system_lock_mode").at(-1), name).toEqual({ locked: true });
      expect(eventsOf(h, "PROGRAM_ENDED").filter((e) => (e.metadata as { forced?: boolean }).forced === true), name).toEqual([]);
      // Once it is gone from the front the cover lifts after its hold.
      h.host.activeWindow = { processName: "notepad.exe", windowTitle: null, url: null, domain: null, processId: 5 };
      await h.advance(40_000);
      expect(h.controller.getState().decision.allowed, name).toBe(true);
      h.controller.dispose();
    }
  });
});

describe("renamed copies known by the identity of their file", () => {
  const GAME = "elf-build-id:5a6b7c8d";
  const usedUp = () => stateWith([games], { [games.id]: 30 * 60 });
  const closes = (h: Harness) => h.host.callsOf("close_program");

  it("a copy under another name is matched once the original was seen, and after a reload", async () => {
    const first = harness({ cache: usedUp() });
    game(first, 777, "minecraft.exe", { programIdentity: GAME });
    await first.start();
    await first.advance(10_000);
    game(first, 900, "homework", { programIdentity: GAME });
    await first.advance(10_000);
    // Started again under another name after the close: ended at once.
    expect(closes(first)).toContainEqual({ processId: 900, programName: "homework", force: true });
    expect(eventsOf(first, "PROGRAM_RENAMED_MATCH").map((e) => e.metadata)).toEqual([
      { groupId: games.id, fileName: "homework", matchedName: "minecraft.exe", by: "identity" },
    ]);
    await first.advance(5_000);
    const saved = first.host.file("run_state.json");
    first.controller.dispose();

    for (const [what, runState, asked] of [
      ["with the learned list", saved, [{ processId: 901, programName: "homework", force: false }]],
      ["without it", undefined, []],
    ] as const) {
      const next = harness({ cache: usedUp(), now: at(10, 1) });
      if (runState !== undefined) next.host.setFile("run_state.json", runState);
      game(next, 901, "homework", { programIdentity: GAME });
      await next.start();
      await next.advance(20_000);
      expect(closes(next).slice(0, 1), what).toEqual(asked);
      next.controller.dispose();
    }
  });

  it("a damaged list is nothing learned: the name still matches, and the copy once the name was seen again", async () => {
    const damaged = [
      { learnedPrograms: [{ identity: "not an identity", groupId: games.id, member: "minecraft.exe" }] },
      { learnedPrograms: [{ identity: GAME, groupId: games.id }] },
      { learnedPrograms: { [GAME]: games.id } },
      { learnedPrograms: Array.from({ length: MAX_LEARNED_PROGRAMS + 1 }, () => ({ identity: GAME, groupId: games.id, member: "minecraft.exe" })) },
    ];
    for (const runState of damaged) {
      const h = harness({ cache: usedUp() });
      h.host.setFile("run_state.json", { lastAliveAt: at(9, 59).toISOString(), exitApproved: true, ...runState });
      game(h, 900, "homework", { programIdentity: GAME });
      await h.start();
      await h.advance(20_000);
      expect(closes(h)).toEqual([]);
      game(h, 777, "minecraft.exe", { programIdentity: GAME });
      await h.advance(10_000);
      game(h, 902, "homework", { programIdentity: GAME });
      await h.advance(10_000);
      expect(closes(h)).toEqual([
        { processId: 777, programName: "minecraft.exe", force: false },
        { processId: 777, programName: "minecraft.exe", force: true },
        { processId: 902, programName: "homework", force: true },
      ]);
      h.controller.dispose();
    }
  });
});
