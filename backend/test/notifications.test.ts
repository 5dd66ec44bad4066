// The notification queue: what is queued, what a guardian reads, and what the
// mail sender takes (batched per guardian, by their settings) and marks sent.
import { randomUUID } from "node:crypto";
import { describe, expect, it } from "vitest";
import { admin, deviceArgs, newDevice, newGuardian, roleToken, rpc, serviceNow, sql, today, tokenOf, type Device } from "./helpers";

const kindsOf = async (pcId: string) =>
  (await sql(`select coalesce(string_agg(kind, ',' order by id), '') from norvik.notifications where pc_id = :'id'`, { id: pcId })) || "";

const askTime = (device: Device, minutes = 30) =>
  rpc("client_request_time", { ...deviceArgs(device), p_request_id: randomUUID(), p_request_date: today(), p_minutes: minutes });

describe("queueing", () => {
  it("queues one for a time request, which the family's guardian reads and marks read", async () => {
    const device = await newDevice();
    await askTime(device, 60);
    const token = await tokenOf(device);
    const list = await rpc("guardian_list_notifications", {}, { token });
    expect(list.body).toEqual([
      {
        id: expect.any(Number), kind: "time_request", pcId: device.pcId, pcName: "Kid PC", read: false,
        createdAt: expect.any(String), payload: expect.objectContaining({ requestedMinutes: 60 }),
      },
    ]);
    expect((await rpc("guardian_unread_notification_count", {}, { token })).body).toBe(1);
    await rpc("guardian_mark_notifications_read", { p_ids: [list.body[0].id] }, { token });
    expect((await rpc("guardian_unread_notification_count", {}, { token })).body).toBe(0);
    // Another family's guardian cannot mark it read for anyone.
    const other = await newGuardian();
    const marked = await rpc("guardian_mark_notifications_read", { p_ids: [list.body[0].id] }, { token: await tokenOf(other) });
    expect(marked.body).toBe(0);
  });

  it.each([
    ["CLOCK_CHANGED", "tamper"],
    ["CLIENT_ENDED_WITHOUT_APPROVAL", "tamper"],
    ["OFFLINE_PERIOD", ""],
    ["EXIT_AUTH_SUCCEEDED", ""],
  ])("queues for a %s event: '%s'", async (eventType, expected) => {
    const device = await newDevice();
    const res = await rpc("client_log_policy_event", { ...deviceArgs(device), p_event_type: eventType, p_message: "m" });
    expect(res.status).toBe(204);
    expect(await kindsOf(device.pcId)).toBe(expected);
  });

  it("tells of a program group's events with the service's group name, once per event and group an hour", async () => {
    const device = await newDevice();
    const groupId = await sql(`insert into norvik.program_groups (pc_id, name, mode) values (:'pc', '게임', 'limit') returning id`, { pc: device.pcId });
    const log = (eventType: string, metadata: Record<string, unknown>) =>
      rpc("client_log_policy_event", { ...deviceArgs(device), p_event_type: eventType, p_message: "m", p_metadata: metadata });
    // The child's copy of the client claims another name: the service's own is told.
    for (let i = 0; i < 5; i += 1) await log("PROGRAM_GROUP_LIMIT_REACHED", { groupId, groupName: "숙제", usedMinutes: 60 });
    await log("PROGRAM_ENDED", { groupId, groupName: "게임", program: "minecraft.exe", reason: "limit", forced: true });
    await log("PROGRAM_ENDED", { groupId, groupName: "게임", program: "minecraft.exe", reason: "blocked", forced: true });
    await log("ALWAYS_ALLOWED_LOCK_BACK", { reason: "OTHER_PROGRAM", program: "roblox.exe" });
    await log("ALWAYS_ALLOWED_LOCK_BACK", { reason: "OTHER_PROGRAM", program: "x".repeat(400) });
    const payloads = async () =>
      JSON.parse(
        await sql(`select coalesce(jsonb_agg(payload - 'eventId' - 'occurredAt' - 'key' order by id), '[]') from norvik.notifications
                    where pc_id = :'pc' and kind = 'program_group'`, { pc: device.pcId }),
      ) as Array<Record<string, unknown>>;
    expect(await payloads()).toEqual([
      { eventType: "PROGRAM_GROUP_LIMIT_REACHED", groupId, groupName: "게임" },
      { eventType: "PROGRAM_ENDED", groupId, groupName: "게임", program: "minecraft.exe", reason: "blocked" },
      { eventType: "ALWAYS_ALLOWED_LOCK_BACK", program: "roblox.exe", reason: "OTHER_PROGRAM" },
      { eventType: "ALWAYS_ALLOWED_LOCK_BACK", program: "x".repeat(260), reason: "OTHER_PROGRAM" },
    ]);
    // An hour on, the same event is news again.
    await sql(`update norvik.notifications set created_at = now() - interval '61 minutes' where pc_id = :'pc'`, { pc: device.pcId });
    await log("PROGRAM_GROUP_LIMIT_REACHED", { groupId, usedMinutes: 60 });
    expect((await payloads()).filter((p) => p.eventType === "PROGRAM_GROUP_LIMIT_REACHED")).toHaveLength(2);
    // The family's guardian reads it; it is a kind they may have mailed.
    const token = await tokenOf(device);
    const list = await rpc("guardian_list_notifications", {}, { token });
    expect(list.body[0]).toMatchObject({ kind: "program_group", pcName: "Kid PC", payload: { groupName: "게임" } });
    const settings = await rpc("guardian_set_notification_settings", { p_mail_kinds: ["program_group"] }, { token });
    expect(settings.body.mailKinds).toEqual(["program_group"]);
  });

  it("queues an offline PC once per offline period, and only while it should be in use", async () => {
    const idle = await newDevice();
    const resting = await newDevice();
    // The resting PC's only window lies half a day away: it is not expected in use now.
    const hour = String((serviceNow().getUTCHours() + 12) % 24).padStart(2, "0");
    await admin("set-schedule", resting.pcId, "all", "60", "on", `${hour}:00-${hour}:01`);
    await sql(`update norvik.pcs set last_seen_at = now() - interval '2 hours' where id in (:'a', :'b')`, { a: idle.pcId, b: resting.pcId });
    await sql(`select norvik.queue_offline_notifications(now() + interval '2 minutes')`);
    await sql(`select norvik.queue_offline_notifications(now() + interval '7 minutes')`);
    expect(await kindsOf(idle.pcId)).toBe("offline");
    expect(await kindsOf(resting.pcId)).toBe("");
    // Heard again, then silent again: a new period.
    await rpc("client_heartbeat", deviceArgs(idle));
    await sql(
      `update norvik.notifications set created_at = created_at - interval '3 hours' where pc_id = :'a';
       update norvik.pcs set last_seen_at = now() - interval '70 minutes' where id = :'a'`,
      { a: idle.pcId },
    );
    await sql(`select norvik.queue_offline_notifications()`);
    // The heartbeat after the silence was a gap in expected use: evidence too.
    expect(await kindsOf(idle.pcId)).toBe("offline,tamper,offline");
  });
});

describe("the mail sender", () => {
  const service = () => roleToken("service_role");
  const take = async () => {
    const res = await rpc("norvik_sender_take_mails", { p_limit: 500 }, { token: service() });
    expect(res.status).toBe(200);
    return res.body as Array<{ notificationIds: number[]; guardianId: string | null; email: string; kinds: string[]; items: unknown[]; timeZone: string; language: string }>;
  };

  it("is for the service role only", async () => {
    const device = await newDevice();
    for (const token of [undefined, await tokenOf(device)]) {
      const res = await rpc("norvik_sender_take_mails", { p_limit: 10 }, { token });
      expect(res.status).not.toBe(200);
      const mark = await rpc("norvik_sender_mark_sent", { p_notification_ids: [1], p_guardian_id: device.guardianId }, { token });
      expect(mark.status).not.toBe(200);
    }
  });

  it("batches a guardian's notifications after a minute, by each guardian's kinds, and marks them sent", async () => {
    const device = await newDevice();
    const ownerToken = await tokenOf(device);
    await sql(`update norvik.guardians set time_zone = 'Europe/Berlin' where user_id = :'id'`, { id: device.guardianId });
    const second = await newGuardian();
    const secondToken = await tokenOf(second);
    const invited = await rpc("guardian_invite", { p_email: second.email }, { token: ownerToken });
    const invitation = await sql(
      `select id from norvik.notifications where kind = 'invitation' and payload ->> 'invitationId' = :'id'`,
      { id: invited.body.invitationId },
    );
    // The invitation goes out at once, to its address, with the link.
    let mails = await take();
    expect(mails.find((m) => m.notificationIds.includes(Number(invitation)))).toMatchObject({
      guardianId: null, email: second.email, kinds: ["invitation"],
      items: [expect.objectContaining({ payload: expect.objectContaining({ link: expect.stringContaining("/#/invite/") }) })],
    });
    const link = await sql(`select payload ->> 'link' from norvik.notifications where id = :'id'`, { id: invitation });
    await rpc("norvik_sender_mark_sent", { p_notification_ids: [Number(invitation)], p_guardian_id: null }, { token: service() });
    expect(await sql(`select payload ? 'link' from norvik.notifications where id = :'id'`, { id: invitation })).toBe("f");
    await rpc("guardian_accept_invitation", { p_token: link.replace(/^.*\/#\/invite\//, "") }, { token: secondToken });

    const settings = await rpc("guardian_set_notification_settings", { p_mail_kinds: ["tamper"] }, { token: secondToken });
    expect(settings.body.mailKinds).toEqual(["tamper"]);
    const bad = await rpc("guardian_set_notification_settings", { p_mail_kinds: ["invitation"] }, { token: secondToken });
    expect(bad.body.message).toBe("INVALID_MAIL_KINDS");

    await askTime(device);
    await rpc("client_log_policy_event", { ...deviceArgs(device), p_event_type: "CLOCK_CHANGED", p_message: "m" });
    // Younger than a minute: the burst may still grow.
    mails = await take();
    expect(mails.filter((m) => m.guardianId === device.guardianId || m.guardianId === second.guardianId)).toEqual([]);
    await sql(`update norvik.notifications set created_at = now() - interval '2 minutes' where pc_id = :'id'`, { id: device.pcId });
    await sql(
      `update norvik.family_members set joined_at = now() - interval '1 hour' where guardian_id in (:'a', :'b')`,
      { a: device.guardianId, b: second.guardianId },
    );

    mails = await take();
    const forOwner = mails.filter((m) => m.guardianId === device.guardianId);
    const forSecond = mails.filter((m) => m.guardianId === second.guardianId);
    expect(forOwner).toHaveLength(1);
    expect(forOwner[0]).toMatchObject({ email: device.email, language: "ko", timeZone: "Europe/Berlin" });
    expect([...forOwner[0].kinds].sort()).toEqual(["tamper", "time_request"]);
    expect(forOwner[0].notificationIds).toHaveLength(2);
    expect(forSecond.map((m) => m.kinds)).toEqual([["tamper"]]);

    const marked = await rpc(
      "norvik_sender_mark_sent",
      { p_notification_ids: forOwner[0].notificationIds, p_guardian_id: device.guardianId },
      { token: service() },
    );
    expect(marked.body).toBe(2);
    mails = await take();
    expect(mails.filter((m) => m.guardianId === device.guardianId)).toEqual([]);
    expect(mails.filter((m) => m.guardianId === second.guardianId)).toHaveLength(1);
  });
});

describe("retention", () => {
  it("prunes notifications and guardian actions past the retention time, and nothing newer", async () => {
    const device = await newDevice();
    await askTime(device);
    await rpc("guardian_set_forced_lock", { p_pc_id: device.pcId, p_forced_lock: true }, { token: await tokenOf(device) });
    await sql(
      `update norvik.notifications set created_at = now() - interval '401 days' where pc_id = :'id';
       update norvik.guardian_actions set created_at = now() - interval '401 days' where pc_id = :'id'`,
      { id: device.pcId },
    );
    await rpc("client_log_policy_event", { ...deviceArgs(device), p_event_type: "CLOCK_CHANGED", p_message: "m" });
    await sql(`select norvik.prune_family_rows()`);
    expect(await kindsOf(device.pcId)).toBe("tamper");
    expect(await sql(`select count(*) from norvik.guardian_actions where pc_id = :'id'`, { id: device.pcId })).toBe("0");
  });
});
