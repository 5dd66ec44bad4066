import { randomUUID } from "node:crypto";
import { beforeAll, describe, expect, it } from "vitest";
import { admin, deviceArgs, newDevice, newGuardian, rpc, signIn, today, type Device } from "./helpers";

const register = (code: string, machineId = randomUUID()) =>
  rpc("register_pc_client", { p_registration_code: code, p_pc_name: "Kid PC", p_machine_id: machineId });

const ask = (d: Device, minutes: number, message = "", id: string = randomUUID(), date = today()) =>
  rpc("client_request_time", {
    ...deviceArgs(d),
    p_request_id: id,
    p_request_date: date,
    p_minutes: minutes,
    p_message: message,
  });

async function tokenOf(d: { email: string; password: string }): Promise<string> {
  const res = await signIn(d.email, d.password);
  return res.body.access_token as string;
}

describe("registration codes", () => {
  it.each([
    ["as shown", (c: string) => c],
    ["without hyphens", (c: string) => c.replaceAll("-", "")],
    ["without the prefix", (c: string) => c.slice(3)],
    ["bare, in lower case with spaces", (c: string) => `  ${c.slice(3).replace("-", "").toLowerCase()} `],
  ])("are accepted %s", async (_label, form) => {
    const g = await newGuardian();
    const code = await admin("create-code", g.email);
    expect(code).toMatch(/^PC-[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}$/);
    const res = await register(form(code));
    expect(res.body).toMatchObject({ success: true, guardian_id: g.guardianId });
  });

  it("do not match a code that only shares some characters", async () => {
    const g = await newGuardian();
    const code = await admin("create-code", g.email);
    const res = await register(code.slice(0, -1));
    expect(res.body.message).toBe("INVALID_CODE");
  });
});

describe("time requests", () => {
  let device: Device;
  let token: string;

  beforeAll(async () => {
    device = await newDevice();
    token = await tokenOf(device);
  });

  it("are asked once, seen by the guardian, granted as bonus minutes for that day", async () => {
    const id = randomUUID();
    const first = await ask(device, 30, "  숙제 마저 하고 싶어요 ", id);
    expect(first.status).toBe(200);
    expect(first.body).toMatchObject({
      success: true,
      request: { id, status: "pending", requested_minutes: 30, message: "숙제 마저 하고 싶어요", request_date: today() },
    });
    // The same request sent again from the offline queue is the same request.
    const again = await ask(device, 30, "x", id);
    expect(again.body).toMatchObject({ success: true, request: { id, message: "숙제 마저 하고 싶어요" } });
    // A second one while the first waits is refused with the open one.
    const second = await ask(device, 15);
    expect(second.body).toMatchObject({ success: false, message: "REQUEST_ALREADY_OPEN", request: { id } });

    const overview = await rpc("guardian_pcs_overview", { p_date: today() }, { token });
    expect(overview.body).toEqual([
      expect.objectContaining({ id: device.pcId, pending_request: expect.objectContaining({ id }) }),
    ]);
    const listed = await rpc("guardian_list_time_requests", { p_pc_id: device.pcId }, { token });
    expect(listed.body.map((r: { id: string }) => r.id)).toEqual([id]);

    const granted = await rpc("guardian_answer_time_request", { p_request_id: id, p_grant: true, p_minutes: 45 }, { token });
    expect(granted.body).toMatchObject({ status: "granted", granted_minutes: 45 });
    const twice = await rpc("guardian_answer_time_request", { p_request_id: id, p_grant: false }, { token });
    expect([twice.status, twice.body.message]).toEqual([400, "TIME_REQUEST_ANSWERED"]);

    const seen = await rpc("client_get_time_request", deviceArgs(device));
    expect(seen.body).toMatchObject({ success: true, request: { id, status: "granted", granted_minutes: 45 } });
    const state = await rpc("get_client_state", { ...deviceArgs(device), p_target_date: today() });
    expect(state.body.bonusTimes.map((b: { bonus_minutes: number }) => b.bonus_minutes)).toEqual([45]);
    const after = await rpc("guardian_pcs_overview", { p_date: today() }, { token });
    expect(after.body[0]).toMatchObject({ bonus_minutes: 45, pending_request: null });
    const bonus = await rpc("guardian_list_bonus_times", { p_pc_id: device.pcId, p_from: today(), p_to: today() }, { token });
    expect(bonus.body).toEqual([{ bonus_date: today(), bonus_minutes: 45 }]);
  });

  it("declined leave no bonus, and a new request may follow", async () => {
    const d = await newDevice();
    const t = await tokenOf(d);
    const { body } = await ask(d, 60);
    await rpc("guardian_answer_time_request", { p_request_id: body.request.id, p_grant: false }, { token: t });
    expect((await rpc("client_get_time_request", deviceArgs(d))).body.request).toMatchObject({
      status: "declined",
      granted_minutes: null,
    });
    const state = await rpc("get_client_state", { ...deviceArgs(d), p_target_date: today() });
    expect(state.body.bonusTimes).toEqual([]);
    expect((await ask(d, 15)).body.success).toBe(true);
  });

  it.each([
    ["an amount the PC does not offer", { p_minutes: 600 }, "INVALID_MINUTES"],
    ["no amount", { p_minutes: null }, "INVALID_MINUTES"],
    ["a date far from today", { p_request_date: "2020-01-01" }, "INVALID_TIME_REQUEST"],
  ])("refuse %s from the child", async (_label, override, message) => {
    const d = await newDevice();
    const res = await rpc("client_request_time", {
      ...deviceArgs(d),
      p_request_id: randomUUID(),
      p_request_date: today(),
      p_minutes: 30,
      p_message: "",
      ...override,
    });
    expect([res.status, res.body.message]).toEqual([400, message]);
  });

  it("cut an over-long message and stop after ten a day", async () => {
    const d = await newDevice();
    const t = await tokenOf(d);
    const first = await ask(d, 15, "가".repeat(5000));
    expect(first.body.request.message).toHaveLength(200);
    for (let i = 0; i < 10; i++) {
      const open = (await rpc("client_get_time_request", deviceArgs(d))).body.request;
      if (open?.status === "pending") {
        await rpc("guardian_answer_time_request", { p_request_id: open.id, p_grant: false }, { token: t });
      }
      if (i > 0) await ask(d, 15);
    }
    const open = (await rpc("client_get_time_request", deviceArgs(d))).body.request;
    await rpc("guardian_answer_time_request", { p_request_id: open.id, p_grant: false }, { token: t });
    expect((await ask(d, 15)).body).toMatchObject({ success: false, message: "REQUEST_LIMIT_REACHED" });
  });

  it("are not reachable by another PC, another guardian or anyone signed out", async () => {
    const d = await newDevice();
    const stranger = await newDevice();
    const strangerToken = await tokenOf(stranger);
    const id = randomUUID();
    await ask(d, 30, "", id);

    // Another PC cannot take over the id, nor read this PC's request.
    const hijack = await rpc("client_request_time", {
      ...deviceArgs(stranger),
      p_request_id: id,
      p_request_date: today(),
      p_minutes: 30,
      p_message: "",
    });
    expect(hijack.status).toBe(400);
    expect((await rpc("client_get_time_request", deviceArgs(stranger))).body.request).toBeNull();
    expect((await rpc("client_get_time_request", { ...deviceArgs(d), p_machine_id: randomUUID() })).status).toBe(400);

    const foreign = await rpc("guardian_answer_time_request", { p_request_id: id, p_grant: true }, { token: strangerToken });
    expect(foreign.body.message).toBe("TIME_REQUEST_NOT_FOUND");
    expect((await rpc("guardian_list_time_requests", { p_pc_id: d.pcId }, { token: strangerToken })).body.message).toBe(
      "PC_NOT_FOUND",
    );
    expect((await rpc("guardian_pcs_overview", {}, { token: strangerToken })).body.map((p: { id: string }) => p.id)).toEqual([
      stranger.pcId,
    ]);
    // The device's key cannot answer, and the guardian's token cannot ask.
    expect((await rpc("guardian_answer_time_request", { p_request_id: id, p_grant: true })).status).toBe(401);
    const asGuardian = await rpc(
      "client_request_time",
      { ...deviceArgs(d), p_request_id: randomUUID(), p_request_date: today(), p_minutes: 15, p_message: "" },
      { token: strangerToken },
    );
    expect(asGuardian.status).toBeGreaterThanOrEqual(400);
    expect((await rpc("client_get_time_request", deviceArgs(d))).body.request).toMatchObject({ id, status: "pending" });
  });
});

describe("checklist order and names", () => {
  it("are changed by the guardian and reach the PC in the new order", async () => {
    const d = await newDevice();
    const t = await tokenOf(d);
    const a = await admin("add-checklist-item", d.pcId, "A");
    const b = await admin("add-checklist-item", d.pcId, "B");
    await rpc("guardian_reorder_checklist", { p_pc_id: d.pcId, p_item_ids: [b, a] }, { token: t });
    await rpc("guardian_rename_checklist_item", { p_item_id: a, p_title: " 숙제 " }, { token: t });
    const state = await rpc("get_client_state", { ...deviceArgs(d), p_target_date: today() });
    expect(state.body.checklistItems.map((i: { title: string }) => i.title)).toEqual(["B", "숙제"]);

    const other = await newDevice();
    const otherToken = await tokenOf(other);
    const refused = await rpc("guardian_rename_checklist_item", { p_item_id: a, p_title: "x" }, { token: otherToken });
    expect(refused.body.message).toBe("CHECKLIST_ITEM_NOT_FOUND");
    const reorder = await rpc("guardian_reorder_checklist", { p_pc_id: other.pcId, p_item_ids: [a] }, { token: otherToken });
    expect(reorder.body.message).toBe("CHECKLIST_ITEM_NOT_FOUND");
  });
});
