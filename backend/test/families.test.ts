// Families: every guardian procedure acts for the caller's family only, a
// second guardian joins by invitation, and guardian actions name who did them.
import { randomUUID } from "node:crypto";
import { describe, expect, it } from "vitest";
import { admin, dayKey, deviceArgs, newDevice, newGuardian, rpc, serviceInstant, signIn, sql, today, tokenOf, weekdayOf } from "./helpers";

type Guardian = { email: string; password: string; guardianId: string };

// An invitation's token travels only in its mail; the test reads it from the queue.
async function invite(by: Guardian, email: string) {
  const res = await rpc("guardian_invite", { p_email: email }, { token: await tokenOf(by) });
  expect(res.status).toBe(200);
  const link = await sql(
    `select payload ->> 'link' from norvik.notifications where kind = 'invitation' and payload ->> 'invitationId' = :'id'`,
    { id: res.body.invitationId },
  );
  return { id: res.body.invitationId as string, token: link.replace(/^.*\/#\/invite\//, "") };
}

async function signUp(): Promise<Guardian> {
  return newGuardian();
}

const lastMonday = () => {
  let days = 0;
  while (weekdayOf(dayKey(days)) !== 1) days -= 1;
  return dayKey(days);
};

describe("another family", () => {
  // Each call names the owner's PC (or its item, request, invitation or guardian).
  type Target = { pcId: string; itemId: string; requestId: string; invitationId: string; ownerId: string };
  const refused: Array<[string, (t: Target) => Record<string, unknown>, string]> = [
    ["guardian_rename_pc", (t) => ({ p_pc_id: t.pcId, p_name: "Mine" }), "PC_NOT_FOUND"],
    ["guardian_delete_pc", (t) => ({ p_pc_id: t.pcId }), "PC_NOT_FOUND"],
    ["guardian_set_schedule", (t) => ({ p_pc_id: t.pcId, p_weekday: 1, p_enabled: true, p_daily_limit_minutes: 600 }), "PC_NOT_FOUND"],
    ["guardian_delete_schedule", (t) => ({ p_pc_id: t.pcId, p_weekday: 1 }), "PC_NOT_FOUND"],
    ["guardian_list_schedules", (t) => ({ p_pc_id: t.pcId }), "PC_NOT_FOUND"],
    ["guardian_add_bonus_minutes", (t) => ({ p_pc_id: t.pcId, p_bonus_date: today(), p_bonus_minutes: 60 }), "PC_NOT_FOUND"],
    ["guardian_list_bonus_times", (t) => ({ p_pc_id: t.pcId, p_from: dayKey(-7), p_to: today() }), "PC_NOT_FOUND"],
    ["guardian_set_forced_lock", (t) => ({ p_pc_id: t.pcId, p_forced_lock: true }), "PC_NOT_FOUND"],
    ["guardian_set_forced_lock_until", (t) => ({ p_pc_id: t.pcId, p_until: serviceInstant(-60).toISOString() }), "PC_NOT_FOUND"],
    ["guardian_add_checklist_item", (t) => ({ p_pc_id: t.pcId, p_title: "Sneaky" }), "PC_NOT_FOUND"],
    ["guardian_list_checklist", (t) => ({ p_pc_id: t.pcId }), "PC_NOT_FOUND"],
    ["guardian_reorder_checklist", (t) => ({ p_pc_id: t.pcId, p_item_ids: [t.itemId] }), "PC_NOT_FOUND"],
    ["guardian_remove_checklist_item", (t) => ({ p_item_id: t.itemId }), "CHECKLIST_ITEM_NOT_FOUND"],
    ["guardian_rename_checklist_item", (t) => ({ p_item_id: t.itemId, p_title: "Renamed" }), "CHECKLIST_ITEM_NOT_FOUND"],
    ["guardian_get_usage", (t) => ({ p_pc_id: t.pcId, p_from: dayKey(-7), p_to: today() }), "PC_NOT_FOUND"],
    ["guardian_get_activity", (t) => ({ p_pc_id: t.pcId }), "PC_NOT_FOUND"],
    ["guardian_get_policy_events", (t) => ({ p_pc_id: t.pcId }), "PC_NOT_FOUND"],
    ["guardian_list_time_requests", (t) => ({ p_pc_id: t.pcId }), "PC_NOT_FOUND"],
    ["guardian_answer_time_request", (t) => ({ p_request_id: t.requestId, p_grant: true }), "TIME_REQUEST_NOT_FOUND"],
    ["guardian_set_time_zone", (t) => ({ p_pc_id: t.pcId, p_time_zone: "UTC" }), "PC_NOT_FOUND"],
    ["guardian_confirm_time_zone", (t) => ({ p_pc_id: t.pcId }), "PC_NOT_FOUND"],
    ["guardian_release_pc", (t) => ({ p_pc_id: t.pcId }), "PC_NOT_FOUND"],
    ["guardian_weekly_report", (t) => ({ p_pc_id: t.pcId, p_week_start: lastMonday() }), "PC_NOT_FOUND"],
    ["guardian_cancel_invitation", (t) => ({ p_invitation_id: t.invitationId }), "INVITATION_NOT_FOUND"],
    ["guardian_remove_member", (t) => ({ p_guardian_id: t.ownerId }), "MEMBER_NOT_FOUND"],
  ];

  it("is refused by every guardian procedure that names the family's things, and changes nothing", async () => {
    const owner = await newDevice();
    const ownerToken = await tokenOf(owner);
    const item = await rpc("guardian_add_checklist_item", { p_pc_id: owner.pcId, p_title: "Homework" }, { token: ownerToken });
    const request = await rpc("client_request_time", {
      ...deviceArgs(owner), p_request_id: randomUUID(), p_request_date: today(), p_minutes: 30,
    });
    const invitation = await invite(owner, `aunt-${randomUUID()}@example.com`);
    const target: Target = {
      pcId: owner.pcId, itemId: item.body.id, requestId: request.body.request.id,
      invitationId: invitation.id, ownerId: owner.guardianId,
    };
    const state = () =>
      sql(
        `select row(p.name, p.hardware_id_hash, c.forced_lock,
                    (select count(*) from norvik.schedules s where s.pc_id = p.id),
                    (select count(*) from norvik.bonus_times b where b.pc_id = p.id),
                    (select string_agg(i.title || i.active, ',') from norvik.checklist_items i where i.pc_id = p.id),
                    (select string_agg(r.status, ',') from norvik.time_requests r where r.pc_id = p.id),
                    (select count(*) from norvik.invitations v where v.family_id = p.family_id),
                    (select count(*) from norvik.family_members m where m.family_id = p.family_id))::text
           from norvik.pcs p join norvik.pc_controls c on c.pc_id = p.id where p.id = :'id'`,
        { id: owner.pcId },
      );
    const before = await state();

    // A guardian of a family of their own, with a PC of their own.
    const stranger = await newDevice("Stranger PC");
    const token = await tokenOf(stranger);
    for (const [name, args, message] of refused) {
      const res = await rpc(name, args(target), { token });
      expect([name, res.status, res.body?.message]).toEqual([name, 400, message]);
    }
    expect(await state()).toBe(before);

    const isGuardian = await rpc("guardian_is_pc_guardian", { p_pc_id: owner.pcId }, { token });
    expect(isGuardian.body).toBe(false);
    for (const name of ["guardian_list_pcs", "guardian_pcs_overview", "guardian_pc_days"]) {
      const res = await rpc(name, {}, { token });
      const ids = res.body.map((p: { id?: string; pc_id?: string }) => p.id ?? p.pc_id);
      expect([name, ids]).toEqual([name, [stranger.pcId]]);
    }
    const notifications = await rpc("guardian_list_notifications", {}, { token });
    expect(notifications.body.filter((n: { pcId: string }) => n.pcId === owner.pcId)).toEqual([]);
    const family = await rpc("guardian_get_family", {}, { token });
    expect(family.body.members.map((m: { guardianId: string }) => m.guardianId)).toEqual([stranger.guardianId]);
    expect(family.body.invitations).toEqual([]);
  });
});

describe("a second guardian", () => {
  it("joins by invitation, sees and manages the same PC, and is named in the events", async () => {
    const owner = await newDevice();
    const second = await signUp();
    const { token } = await invite(owner, second.email.toUpperCase());
    const secondToken = await tokenOf(second);
    const accepted = await rpc("guardian_accept_invitation", { p_token: token }, { token: secondToken });
    expect(accepted.status).toBe(200);

    const pcs = await rpc("guardian_list_pcs", {}, { token: secondToken });
    expect(pcs.body.map((p: { id: string }) => p.id)).toEqual([owner.pcId]);
    const family = await rpc("guardian_get_family", {}, { token: await tokenOf(owner) });
    expect(family.body.id).toBe(accepted.body.familyId);
    expect(family.body.members.map((m: { email: string; isSelf: boolean }) => [m.email, m.isSelf])).toEqual([
      [owner.email, true],
      [second.email, false],
    ]);
    expect(family.body.invitations).toEqual([]);

    // Who did what: the lock by the second, the grant of a request by the owner.
    await rpc("guardian_set_forced_lock", { p_pc_id: owner.pcId, p_forced_lock: true }, { token: secondToken });
    const request = await rpc("client_request_time", {
      ...deviceArgs(owner), p_request_id: randomUUID(), p_request_date: today(), p_minutes: 15,
    });
    await rpc("guardian_answer_time_request", { p_request_id: request.body.request.id, p_grant: true }, { token: await tokenOf(owner) });
    const events = await rpc("guardian_get_policy_events", { p_pc_id: owner.pcId }, { token: secondToken });
    const actions = events.body
      .filter((e: { source: string }) => e.source === "guardian")
      .map((e: { event_type: string; byGuardian: string }) => [e.event_type, e.byGuardian]);
    expect(actions).toEqual([
      ["TIME_REQUEST_GRANTED", owner.email],
      ["FORCED_LOCK_ON", second.email],
    ]);
    const requests = await rpc("guardian_list_time_requests", { p_pc_id: owner.pcId }, { token: secondToken });
    expect(requests.body[0]).toMatchObject({ status: "granted", answeredBy: owner.email });
  });

  it.each([
    ["another address", async (_invitee: Guardian) => newGuardian(), "INVITATION_EMAIL_MISMATCH"],
    [
      "an expired invitation",
      async (invitee: Guardian, id?: string) => {
        await sql(`update norvik.invitations set expires_at = now() - interval '1 second' where id = :'id'`, { id: id! });
        return invitee;
      },
      "INVITATION_EXPIRED",
    ],
  ])("is refused for %s", async (_label, signer, message) => {
    const owner = await newDevice();
    const invitee = await newGuardian();
    const { id, token } = await invite(owner, invitee.email);
    const who = await signer(invitee, id);
    const res = await rpc("guardian_accept_invitation", { p_token: token }, { token: await tokenOf(who) });
    expect([res.status, res.body.message]).toEqual([400, message]);
    const pcs = await rpc("guardian_list_pcs", {}, { token: await tokenOf(who) });
    expect(pcs.body).toEqual([]);
  });

  it("must leave a family with PCs first; an empty family of their own is dropped", async () => {
    const owner = await newDevice();
    const busy = await newDevice();
    const busyInvite = await invite(owner, busy.email);
    const refusedJoin = await rpc("guardian_accept_invitation", { p_token: busyInvite.token }, { token: await tokenOf(busy) });
    expect([refusedJoin.status, refusedJoin.body.message]).toEqual([400, "LEAVE_FAMILY_FIRST"]);

    const idle = await newGuardian();
    const idleToken = await tokenOf(idle);
    const ownFamily = (await rpc("guardian_get_family", {}, { token: idleToken })).body.id;
    const idleInvite = await invite(owner, idle.email);
    const joined = await rpc("guardian_accept_invitation", { p_token: idleInvite.token }, { token: idleToken });
    expect(joined.status).toBe(200);
    expect(await sql(`select count(*) from norvik.families where id = :'id'`, { id: ownFamily })).toBe("0");
    // A used token does not work twice, and another's token is not the caller's.
    const again = await rpc("guardian_accept_invitation", { p_token: idleInvite.token }, { token: idleToken });
    expect(again.body.message).toBe("INVITATION_NOT_FOUND");
    const foreign = await rpc("guardian_accept_invitation", { p_token: busyInvite.token }, { token: idleToken });
    expect(foreign.body.message).toBe("INVITATION_EMAIL_MISMATCH");
  });

  it("replaces an open invitation to the same address and stops at 20 open ones", async () => {
    const owner = await newGuardian();
    const ownerToken = await tokenOf(owner);
    const email = `uncle-${randomUUID()}@example.com`;
    const first = await invite(owner, email);
    await invite(owner, email);
    const family = await rpc("guardian_get_family", {}, { token: ownerToken });
    expect(family.body.invitations.map((i: { email: string }) => i.email)).toEqual([email]);
    const invitee = await sql(
      `select norvik_dev.create_guardian(:'email', 'password-1')`, { email },
    );
    expect(invitee).toMatch(/^[0-9a-f-]{36}$/);
    const stale = await rpc("guardian_accept_invitation", { p_token: first.token }, { token: await tokenOf({ email, password: "password-1" }) });
    expect(stale.body.message).toBe("INVITATION_NOT_FOUND");

    for (let i = 1; i < 20; i++) await rpc("guardian_invite", { p_email: `n${i}-${randomUUID()}@example.com` }, { token: ownerToken });
    const over = await rpc("guardian_invite", { p_email: `over-${randomUUID()}@example.com` }, { token: ownerToken });
    expect([over.status, over.body.message]).toEqual([400, "TOO_MANY_INVITATIONS"]);
  });

  it("is removed by the other member, and the last guardian cannot leave", async () => {
    const owner = await newDevice();
    const ownerToken = await tokenOf(owner);
    const alone = await rpc("guardian_remove_member", { p_guardian_id: owner.guardianId }, { token: ownerToken });
    expect([alone.status, alone.body.message]).toEqual([400, "LAST_GUARDIAN"]);

    const second = await newGuardian();
    const secondToken = await tokenOf(second);
    await rpc("guardian_accept_invitation", { p_token: (await invite(owner, second.email)).token }, { token: secondToken });
    const removed = await rpc("guardian_remove_member", { p_guardian_id: second.guardianId }, { token: ownerToken });
    expect(removed.status).toBe(204);
    const pcs = await rpc("guardian_list_pcs", {}, { token: secondToken });
    expect(pcs.body).toEqual([]);
    const isGuardian = await rpc("guardian_is_pc_guardian", { p_pc_id: owner.pcId }, { token: secondToken });
    expect(isGuardian.body).toBe(false);

    // The owner may also leave once another guardian stays behind.
    const third = await newGuardian();
    await rpc("guardian_accept_invitation", { p_token: (await invite(owner, third.email)).token }, { token: await tokenOf(third) });
    const left = await rpc("guardian_remove_member", { p_guardian_id: owner.guardianId }, { token: ownerToken });
    expect(left.status).toBe(204);
    const thirdPcs = await rpc("guardian_list_pcs", {}, { token: await tokenOf(third) });
    expect(thirdPcs.body.map((p: { id: string }) => p.id)).toEqual([owner.pcId]);
  });
});

describe("a fresh sign-up", () => {
  it("is a guardian once confirmed, with a family of its own made on first use; unconfirmed it is none", async () => {
    const email = `new-${randomUUID()}@example.com`;
    const id = await sql(
      `insert into auth.users (email, encrypted_password, email_confirmed_at)
       values (:'email', extensions.crypt('password-1', extensions.gen_salt('bf', 4)), null) returning id`,
      { email },
    );
    const who = { email, password: "password-1" };
    // Unconfirmed, the account gets no session at all, as on the platform.
    const refused = await signIn(email, who.password);
    expect([refused.status, refused.body.code]).toEqual([400, "email_not_confirmed"]);
    await sql(`update auth.users set email_confirmed_at = now() where id = :'id'`, { id });
    const token = await tokenOf(who);
    const listed = await rpc("guardian_list_pcs", {}, { token });
    expect(listed.body).toEqual([]);
    const family = await rpc("guardian_get_family", {}, { token });
    expect(family.body.members).toEqual([{ guardianId: id, email, joinedAt: expect.any(String), isSelf: true }]);
    const code = await rpc("guardian_create_registration_code", {}, { token });
    expect(code.status).toBe(200);
    expect(await sql(`select family_id from norvik.registration_codes where guardian_id = :'id'`, { id })).toBe(family.body.id);
  });
});
