// Rules per program and per site: the guardian's groups, what the PC's state
// serves of them, and the per-group seconds the device reports.
import { randomUUID } from "node:crypto";
import { beforeAll, describe, expect, it } from "vitest";
import { dayKey, deviceArgs, newBoundDevice, newDevice, newGuardian, newHardwareId, rpc, serviceInstant, sql, today, tokenOf, weekdayOf, type Device } from "./helpers";

const minuteOf = (at: Date) => new Date(Math.floor(at.getTime() / 60_000) * 60_000).toISOString();

/** A guardian's own PC with the guardian's token. */
async function guardedDevice(): Promise<Device & { token: string }> {
  const d = await newDevice();
  return { ...d, token: await tokenOf(d) };
}

async function call(token: string, fn: string, args: Record<string, unknown>) {
  return rpc(fn, args, { token });
}

async function newGroup(d: { pcId: string; token: string }, name: string, mode = "limit"): Promise<string> {
  const res = await call(d.token, "guardian_create_program_group", { p_pc_id: d.pcId, p_name: name, p_mode: mode });
  expect([res.status, res.body?.name]).toEqual([200, name]);
  return res.body.id as string;
}

const report = (d: Device, groupId: string, seconds: number, extra: Record<string, unknown> = {}) =>
  rpc("client_increment_group_usage", {
    ...deviceArgs(d),
    p_usage_date: today(),
    p_group_id: groupId,
    p_seconds: seconds,
    ...extra,
  });

const usedSeconds = async (groupId: string, date = today()) =>
  Number((await sql("select coalesce(sum(used_seconds), 0) from norvik.program_group_usage where group_id = :'g' and usage_date = :'d'", { g: groupId, d: date })) || 0);

describe("program group rules", () => {
  let d: Device & { token: string };

  beforeAll(async () => {
    d = await guardedDevice();
  });

  it("are created, renamed, given a mode, limits and members, listed and deleted", async () => {
    const games = await newGroup(d, "게임");
    const study = await newGroup(d, "공부", "always");

    const renamed = await call(d.token, "guardian_rename_program_group", { p_group_id: games, p_name: "  게임들 " });
    expect(renamed.body.name).toBe("게임들");
    const limits = [
      { weekday: 0, daily_limit_minutes: 120 },
      { weekday: 3, daily_limit_minutes: 60 },
    ];
    const limited = await call(d.token, "guardian_set_program_group_limits", { p_group_id: games, p_limits: limits });
    expect(limited.body.limits).toEqual(limits);

    // Typed values arrive as the guardian writes them; the service keeps one form.
    const typed: [string, string, string][] = [
      ["program", "C:\\Games\\Minecraft.EXE", "minecraft.exe"],
      ["program", " roblox.exe ", "roblox.exe"],
      ["site", "https://WWW.Roblox.com/games?id=1", "roblox.com"],
      ["site", "twitch.tv.", "twitch.tv"],
    ];
    for (const [kind, value] of typed) {
      const res = await call(d.token, "guardian_add_program_group_member", { p_group_id: games, p_kind: kind, p_value: value });
      expect([kind, value, res.status]).toEqual([kind, value, 200]);
    }
    await call(d.token, "guardian_add_program_group_member", { p_group_id: study, p_kind: "site", p_value: "classroom.google.com" });
    // Adding a member twice to its own group changes nothing.
    const again = await call(d.token, "guardian_add_program_group_member", { p_group_id: games, p_kind: "site", p_value: "www.twitch.tv" });
    expect(again.status).toBe(200);
    const removed = await call(d.token, "guardian_remove_program_group_member", { p_group_id: games, p_kind: "program", p_value: "ROBLOX.exe" });
    expect(removed.body.members).toEqual([
      { kind: "program", value: "minecraft.exe" },
      { kind: "site", value: "roblox.com" },
      { kind: "site", value: "twitch.tv" },
    ]);

    // A blocked group keeps its limits for when it is limited again.
    await call(d.token, "guardian_set_program_group_mode", { p_group_id: games, p_mode: "blocked" });
    const listed = await call(d.token, "guardian_list_program_groups", { p_pc_id: d.pcId });
    expect(listed.body.map((g: any) => [g.name, g.mode, g.limits.length, g.members.length])).toEqual([
      ["게임들", "blocked", 2, 3],
      ["공부", "always", 0, 1],
    ]);

    expect((await call(d.token, "guardian_delete_program_group", { p_group_id: games })).status).toBeLessThan(300);
    const after = await call(d.token, "guardian_list_program_groups", { p_pc_id: d.pcId });
    expect(after.body.map((g: any) => g.name)).toEqual(["공부"]);
    expect(await sql("select count(*) from norvik.program_group_members where group_id = :'g'", { g: games })).toBe("0");
    // Who did it is recorded like every other rule change.
    expect(await sql("select count(*) from norvik.guardian_actions where pc_id = :'pc' and action like 'PROGRAM_GROUP_%'", { pc: d.pcId })).not.toBe("0");
  });

  it("refuse values out of shape and leave the group as it was", async () => {
    const g = await newGroup(d, `refusals-${randomUUID().slice(0, 8)}`);
    await call(d.token, "guardian_add_program_group_member", { p_group_id: g, p_kind: "program", p_value: "game.exe" });
    await newGroup(d, "taken");
    const other = await newGroup(d, `other-${randomUUID().slice(0, 8)}`);
    await call(d.token, "guardian_add_program_group_member", { p_group_id: other, p_kind: "program", p_value: "other.exe" });
    const cases: [string, string, Record<string, unknown>, string][] = [
      ["empty name", "guardian_create_program_group", { p_pc_id: d.pcId, p_name: "   " }, "INVALID_GROUP_NAME"],
      ["41-character name", "guardian_create_program_group", { p_pc_id: d.pcId, p_name: "가".repeat(41) }, "INVALID_GROUP_NAME"],
      ["unknown mode", "guardian_create_program_group", { p_pc_id: d.pcId, p_name: "x", p_mode: "sometimes" }, "INVALID_GROUP_MODE"],
      ["name in use", "guardian_rename_program_group", { p_group_id: g, p_name: "taken" }, "PROGRAM_GROUP_NAME_TAKEN"],
      ["mode null", "guardian_set_program_group_mode", { p_group_id: g, p_mode: null }, "INVALID_GROUP_MODE"],
      ["weekday 7", "guardian_set_program_group_limits", { p_group_id: g, p_limits: [{ weekday: 7, daily_limit_minutes: 10 }] }, "INVALID_WEEKDAY"],
      ["1441 minutes", "guardian_set_program_group_limits", { p_group_id: g, p_limits: [{ weekday: 1, daily_limit_minutes: 1441 }] }, "INVALID_DAILY_LIMIT"],
      ["negative minutes", "guardian_set_program_group_limits", { p_group_id: g, p_limits: [{ weekday: 1, daily_limit_minutes: -1 }] }, "INVALID_DAILY_LIMIT"],
      ["weekday twice", "guardian_set_program_group_limits", { p_group_id: g, p_limits: [{ weekday: 1, daily_limit_minutes: 5 }, { weekday: 1, daily_limit_minutes: 9 }] }, "INVALID_LIMITS"],
      ["limits not a list", "guardian_set_program_group_limits", { p_group_id: g, p_limits: { weekday: 1 } }, "INVALID_LIMITS"],
      ["unknown kind", "guardian_add_program_group_member", { p_group_id: g, p_kind: "file", p_value: "a.exe" }, "INVALID_MEMBER_KIND"],
      ["program with a wildcard", "guardian_add_program_group_member", { p_group_id: g, p_kind: "program", p_value: "*.exe" }, "INVALID_PROGRAM_MEMBER"],
      ["program that is a folder", "guardian_add_program_group_member", { p_group_id: g, p_kind: "program", p_value: "C:\\Games\\" }, "INVALID_PROGRAM_MEMBER"],
      ["site with a space", "guardian_add_program_group_member", { p_group_id: g, p_kind: "site", p_value: "you tube.com" }, "INVALID_SITE_MEMBER"],
      ["site too long", "guardian_add_program_group_member", { p_group_id: g, p_kind: "site", p_value: `${"a".repeat(60)}.`.repeat(5) + "com" }, "INVALID_SITE_MEMBER"],
      ["member of another group", "guardian_add_program_group_member", { p_group_id: g, p_kind: "program", p_value: "OTHER.exe" }, "PROGRAM_MEMBER_IN_OTHER_GROUP"],
    ];
    for (const [label, fn, args, message] of cases) {
      const res = await call(d.token, fn, args);
      expect([label, res.status, res.body?.message]).toEqual([label, 400, message]);
    }
    const listed = (await call(d.token, "guardian_list_program_groups", { p_pc_id: d.pcId })).body.find((x: any) => x.id === g);
    expect([listed.mode, listed.limits, listed.members]).toEqual(["limit", [], [{ kind: "program", value: "game.exe" }]]);
  });

  it("are bounded: 50 groups a PC and 200 members a group", async () => {
    const fresh = await guardedDevice();
    await sql("insert into norvik.program_groups (pc_id, name) select :'pc', 'g' || i from generate_series(1, 49) i", { pc: fresh.pcId });
    const fiftieth = await newGroup(fresh, "fiftieth");
    const over = await call(fresh.token, "guardian_create_program_group", { p_pc_id: fresh.pcId, p_name: "one more" });
    expect([over.status, over.body?.message]).toEqual([400, "TOO_MANY_PROGRAM_GROUPS"]);

    await sql(
      "insert into norvik.program_group_members (group_id, pc_id, kind, value) select :'g', :'pc', 'program', 'p' || i || '.exe' from generate_series(1, 199) i",
      { g: fiftieth, pc: fresh.pcId },
    );
    const last = await call(fresh.token, "guardian_add_program_group_member", { p_group_id: fiftieth, p_kind: "site", p_value: "last.example" });
    expect(last.status).toBe(200);
    const beyond = await call(fresh.token, "guardian_add_program_group_member", { p_group_id: fiftieth, p_kind: "site", p_value: "beyond.example" });
    expect([beyond.status, beyond.body?.message]).toEqual([400, "TOO_MANY_PROGRAM_MEMBERS"]);
  });
});

describe("another family", () => {
  it("can neither read nor change a family's groups, and its PC cannot count against them", async () => {
    const owner = await guardedDevice();
    const g = await newGroup(owner, "게임");
    await call(owner.token, "guardian_add_program_group_member", { p_group_id: g, p_kind: "program", p_value: "minecraft.exe" });
    const stranger = await newGuardian();
    const token = await tokenOf(stranger);
    const attempts: [string, Record<string, unknown>, string][] = [
      ["guardian_list_program_groups", { p_pc_id: owner.pcId }, "PC_NOT_FOUND"],
      ["guardian_create_program_group", { p_pc_id: owner.pcId, p_name: "mine" }, "PC_NOT_FOUND"],
      ["guardian_program_suggestions", { p_pc_id: owner.pcId }, "PC_NOT_FOUND"],
      ["guardian_get_program_usage", { p_pc_id: owner.pcId, p_from: today(), p_to: today() }, "PC_NOT_FOUND"],
      ["guardian_rename_program_group", { p_group_id: g, p_name: "mine" }, "PROGRAM_GROUP_NOT_FOUND"],
      ["guardian_set_program_group_mode", { p_group_id: g, p_mode: "always" }, "PROGRAM_GROUP_NOT_FOUND"],
      ["guardian_set_program_group_limits", { p_group_id: g, p_limits: [{ weekday: 1, daily_limit_minutes: 1440 }] }, "PROGRAM_GROUP_NOT_FOUND"],
      ["guardian_add_program_group_member", { p_group_id: g, p_kind: "site", p_value: "evil.example" }, "PROGRAM_GROUP_NOT_FOUND"],
      ["guardian_remove_program_group_member", { p_group_id: g, p_kind: "program", p_value: "minecraft.exe" }, "PROGRAM_GROUP_NOT_FOUND"],
      ["guardian_delete_program_group", { p_group_id: g }, "PROGRAM_GROUP_NOT_FOUND"],
    ];
    for (const [fn, args, message] of attempts) {
      const res = await call(token, fn, args);
      expect([fn, res.status, res.body?.message]).toEqual([fn, 400, message]);
    }
    // The device API key alone is no guardian.
    const anon = await rpc("guardian_list_program_groups", { p_pc_id: owner.pcId });
    expect(anon.status).not.toBe(200);

    const otherPc = await newDevice();
    const res = await report(otherPc, g, 60);
    expect([res.status, res.body?.message]).toEqual([400, "PROGRAM_GROUP_NOT_FOUND"]);

    const listed = await call(owner.token, "guardian_list_program_groups", { p_pc_id: owner.pcId });
    expect(listed.body).toEqual([{ id: g, name: "게임", mode: "limit", limits: [], members: [{ kind: "program", value: "minecraft.exe" }] }]);
    expect(await usedSeconds(g)).toBe(0);
  });
});

describe("the PC's state", () => {
  it("keeps its members and adds the groups and today's per-group seconds", async () => {
    const d = await guardedDevice();
    const before = (await rpc("get_client_state", { ...deviceArgs(d), p_target_date: today() })).body;
    expect([before.programGroups, before.programUsage]).toEqual([[], []]);

    const weekday = weekdayOf(today());
    const games = await newGroup(d, "게임");
    const blocked = await newGroup(d, "차단", "blocked");
    const study = await newGroup(d, "공부", "always");
    const limits = [{ weekday, daily_limit_minutes: 60 }];
    await call(d.token, "guardian_set_program_group_limits", { p_group_id: games, p_limits: limits });
    // Limits of a group that is not limited stay with the guardian.
    await call(d.token, "guardian_set_program_group_limits", { p_group_id: study, p_limits: limits });
    await call(d.token, "guardian_add_program_group_member", { p_group_id: games, p_kind: "program", p_value: "Minecraft.exe" });
    await call(d.token, "guardian_add_program_group_member", { p_group_id: blocked, p_kind: "site", p_value: "www.casino.example" });
    await rpc("client_increment_usage_daily", { ...deviceArgs(d), p_usage_date: today(), p_minutes: 3 });
    expect((await report(d, games, 90)).status).toBe(204);
    expect((await report(d, games, 30, { p_usage_date: dayKey(-1) })).status).toBe(204);

    const state = (await rpc("get_client_state", { ...deviceArgs(d), p_target_date: today() })).body;
    const { programGroups, programUsage, ...rest } = state;
    const { programGroups: _g, programUsage: _u, ...restBefore } = before;
    // Old clients read the same members as before.
    expect(Object.keys(rest).sort()).toEqual(Object.keys(restBefore).sort());
    expect(rest.usageDaily.used_minutes).toBe(3);
    expect(programGroups).toEqual([
      { id: games, name: "게임", mode: "limit", limits, members: [{ kind: "program", value: "minecraft.exe" }] },
      { id: study, name: "공부", mode: "always", limits: [], members: [] },
      { id: blocked, name: "차단", mode: "blocked", limits: [], members: [{ kind: "site", value: "casino.example" }] },
    ]);
    expect(programUsage).toEqual([{ group_id: games, usage_date: today(), used_seconds: 90 }]);
  });
});

describe("client_increment_group_usage", () => {
  let d: Device & { token: string };
  let g: string;

  beforeAll(async () => {
    d = await guardedDevice();
    g = await newGroup(d, "게임");
  });

  it("counts a request id once, even sent many times at once", async () => {
    const start = await usedSeconds(g);
    const requestId = randomUUID();
    const answers = await Promise.all(Array.from({ length: 10 }, () => report(d, g, 10, { p_request_id: requestId })));
    expect(answers.map((a) => a.status)).toEqual(Array(10).fill(204));
    await report(d, g, 10, { p_request_id: requestId });
    expect(await usedSeconds(g)).toBe(start + 10);
    // Without an id every report counts.
    await report(d, g, 5);
    await report(d, g, 5);
    expect(await usedSeconds(g)).toBe(start + 20);
  });

  it("refuses seconds and dates out of range", async () => {
    const start = await usedSeconds(g);
    const cases: [string, Record<string, unknown>, string][] = [
      ["0 seconds", { p_seconds: 0 }, "INVALID_SECONDS"],
      ["901 seconds", { p_seconds: 901 }, "INVALID_SECONDS"],
      ["no seconds", { p_seconds: null }, "INVALID_SECONDS"],
      ["tomorrow's tomorrow", { p_usage_date: dayKey(2) }, "USAGE_DATE_OUT_OF_RANGE"],
      ["a month ago", { p_usage_date: dayKey(-30) }, "USAGE_DATE_OUT_OF_RANGE"],
      ["unknown group", { p_group_id: randomUUID() }, "PROGRAM_GROUP_NOT_FOUND"],
    ];
    for (const [label, args, message] of cases) {
      const res = await report(d, g, 10, { p_request_id: randomUUID(), ...args });
      expect([label, res.status, res.body?.message]).toEqual([label, 400, message]);
    }
    const stranger = await report({ ...d, machineId: randomUUID() }, g, 10);
    expect([stranger.status, stranger.body?.message]).toEqual([400, "PC_NOT_AUTHORIZED"]);
    expect(await usedSeconds(g)).toBe(start);
  });

  it("answers a PC bound to its hardware only with that identity", async () => {
    const bound = await newBoundDevice();
    const group = await newGroup({ pcId: bound.pcId, token: await tokenOf(bound) }, "게임");
    expect((await report(bound, group, 30, { p_hardware_id: bound.hardwareId })).status).toBe(204);
    for (const hardware of [undefined, newHardwareId()]) {
      const res = await report(bound, group, 30, hardware ? { p_hardware_id: hardware } : {});
      expect([res.status, res.body?.message]).toEqual([400, "PC_NOT_AUTHORIZED"]);
    }
    expect(await usedSeconds(group)).toBe(30);
  });

  it("never lets a day hold more than 86,400 seconds", async () => {
    const date = dayKey(-1);
    await sql(
      "insert into norvik.program_group_usage (group_id, pc_id, usage_date, used_seconds) values (:'g', :'pc', :'d', 86000)",
      { g, pc: d.pcId, d: date },
    );
    for (let i = 0; i < 2; i++) expect((await report(d, g, 900, { p_usage_date: date })).status).toBe(204);
    expect(await usedSeconds(g, date)).toBe(86_400);
  });
});

describe("guardian views", () => {
  it("suggest what the PC used in the last 14 days, most used first, marking grouped ones", async () => {
    const d = await guardedDevice();
    const g = await newGroup(d, "게임");
    await call(d.token, "guardian_add_program_group_member", { p_group_id: g, p_kind: "program", p_value: "minecraft.exe" });
    // minutes ago → [process, domain]; each is one activity row of its minute.
    const rows: [number, string, string | null][] = [
      [1, "Minecraft.exe", null],
      [2, "minecraft.exe", null],
      [3, "C:\\Program Files\\Minecraft\\MINECRAFT.EXE", null],
      [4, "chrome.exe", "www.youtube.com"],
      [5, "chrome.exe", "youtube.com"],
      [6, "notepad.exe", null],
    ];
    for (const [ago, process, domain] of rows) {
      const at = serviceInstant(ago);
      const res = await rpc("client_insert_usage_log", {
        ...deviceArgs(d),
        p_logged_at: at.toISOString(),
        p_logged_minute: minuteOf(at),
        p_process_name: process,
        p_window_title: "",
        p_url: domain ? `https://${domain}/` : null,
        p_domain: domain,
      });
      expect(res.status).toBe(204);
    }
    // Older than 14 days: not a suggestion however long it ran.
    await sql(
      `insert into norvik.usage_logs (pc_id, logged_at, logged_minute, process_name)
       select :'pc', now() - interval '15 days' - i * interval '1 minute', date_trunc('minute', now() - interval '15 days' - i * interval '1 minute'), 'oldgame.exe'
         from generate_series(1, 20) i`,
      { pc: d.pcId },
    );
    const res = await call(d.token, "guardian_program_suggestions", { p_pc_id: d.pcId });
    expect(res.status).toBe(200);
    expect(res.body).toEqual([
      { kind: "program", value: "minecraft.exe", samples: 3, group_id: g, group_name: "게임" },
      { kind: "program", value: "chrome.exe", samples: 2, group_id: null, group_name: null },
      { kind: "site", value: "youtube.com", samples: 2, group_id: null, group_name: null },
      { kind: "program", value: "notepad.exe", samples: 1, group_id: null, group_name: null },
    ]);
  });

  it("show minutes per group and day against that weekday's limit", async () => {
    const d = await guardedDevice();
    const games = await newGroup(d, "게임");
    const study = await newGroup(d, "공부", "always");
    const yesterday = dayKey(-1);
    await call(d.token, "guardian_set_program_group_limits", {
      p_group_id: games,
      p_limits: [{ weekday: weekdayOf(today()), daily_limit_minutes: 45 }],
    });
    await report(d, games, 600);
    await report(d, games, 30);
    await report(d, study, 120, { p_usage_date: yesterday });
    const res = await call(d.token, "guardian_get_program_usage", { p_pc_id: d.pcId, p_from: yesterday, p_to: today() });
    expect(res.status).toBe(200);
    const rows = res.body.map((r: any) => [r.usage_date, r.name, r.used_minutes, r.used_seconds, r.daily_limit_minutes]);
    expect(rows).toEqual([
      [yesterday, "게임", 0, 0, null],
      [yesterday, "공부", 2, 120, null],
      [today(), "게임", 10, 630, 45],
      [today(), "공부", 0, 0, null],
    ]);
    const tooLong = await call(d.token, "guardian_get_program_usage", { p_pc_id: d.pcId, p_from: dayKey(-100), p_to: today() });
    expect([tooLong.status, tooLong.body?.message]).toEqual([400, "INVALID_RANGE"]);
  });
});

describe("group usage retention", () => {
  it("prunes days past the retention period and keeps the rest", async () => {
    const d = await guardedDevice();
    const g = await newGroup(d, "게임");
    const keepDays = Number(await sql("select value from norvik.settings where name = 'retention_days'"));
    const old = dayKey(-(keepDays + 2));
    const kept = dayKey(-(keepDays - 2));
    await sql(
      `insert into norvik.program_group_usage (group_id, pc_id, usage_date, used_seconds)
       values (:'g', :'pc', :'old', 60), (:'g', :'pc', :'kept', 60)`,
      { g, pc: d.pcId, old, kept },
    );
    expect(await sql("select command from cron.job where jobname = 'norvik-prune-program-rows'")).toBe("select norvik.prune_program_rows()");
    await sql("select norvik.prune_program_rows()");
    expect(await sql("select string_agg(to_char(usage_date, 'YYYY-MM-DD'), ',') from norvik.program_group_usage where group_id = :'g'", { g })).toBe(kept);
  });
});
