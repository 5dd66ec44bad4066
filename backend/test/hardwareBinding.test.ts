// A PC's hardware identity is bound to the family that registered it: its
// record answers only calls that carry the identity, and only that family's
// code registers the machine again, until a guardian releases it. The child
// with an account (and family) of their own plays the attacker here.
import { randomUUID } from "node:crypto";
import { describe, expect, it } from "vitest";
import { admin, deviceArgs, newBoundDevice, newDevice, newGuardian, newHardwareId, rpc, serviceInstant, sql, today, tokenOf } from "./helpers";

const register = (code: string, hardwareId?: string, machineId = randomUUID()) =>
  rpc("register_pc_client", {
    p_registration_code: code,
    p_pc_name: "Kid PC",
    p_machine_id: machineId,
    ...(hardwareId === undefined ? {} : { p_hardware_id: hardwareId }),
  });

const unused = async (code: string) =>
  sql(`select used_at is null from norvik.registration_codes where code = :'code'`, { code: code.replace(/^PC-|-/g, "") });

// Every device procedure, with arguments it accepts from its own PC.
const deviceCalls: Array<[string, Record<string, unknown>]> = [
  ["get_client_state", { p_target_date: "today" }],
  ["get_client_control_state", {}],
  ["client_poll", {}],
  ["client_heartbeat", {}],
  ["client_get_time_request", {}],
  ["client_begin_exit_attempt", {}],
  ["client_increment_usage_daily", { p_usage_date: "today", p_minutes: 1 }],
  ["client_log_policy_event", { p_event_type: "OFFLINE_PERIOD", p_message: "x" }],
  ["client_insert_usage_log", { p_logged_at: "now", p_logged_minute: "now", p_process_name: "game.exe", p_window_title: "t" }],
  ["client_request_time", { p_request_id: "new", p_request_date: "today", p_minutes: 15 }],
];
const argsFor = (extra: Record<string, unknown>) =>
  Object.fromEntries(
    Object.entries(extra).map(([k, v]) => [
      k,
      v === "today" ? today() : v === "new" ? randomUUID() : v === "now" ? serviceInstant(0).toISOString() : v,
    ]),
  );

describe("a bound PC", () => {
  it.each(deviceCalls)("%s answers its own identity and refuses none or another", async (name, extra) => {
    const device = await newBoundDevice();
    const own = await rpc(name, { ...deviceArgs(device), ...argsFor(extra), p_hardware_id: device.hardwareId });
    expect([name, own.status < 300, own.body?.message]).toEqual([name, true, own.body?.message]);
    expect(own.body?.message).not.toBe("PC_NOT_AUTHORIZED");
    for (const hardware of [undefined, newHardwareId()]) {
      const res = await rpc(name, { ...deviceArgs(device), ...argsFor(extra), ...(hardware ? { p_hardware_id: hardware } : {}) });
      expect([name, res.status, res.body?.message]).toEqual([name, 400, "PC_NOT_AUTHORIZED"]);
    }
  });

  it.each([
    ["upper case", (h: string) => h.toUpperCase()],
    ["too short", (h: string) => h.slice(1)],
    ["empty", () => ""],
    ["not hex", (h: string) => `${h.slice(1)}g`],
  ])("refuses a hardware identity that is %s, at registration and on a call", async (_label, spoil) => {
    const g = await newGuardian();
    const code = await admin("create-code", g.email);
    const res = await register(code, spoil(newHardwareId()));
    expect([res.status, res.body.message]).toEqual([400, "HARDWARE_ID_INVALID"]);
    expect(await unused(code)).toBe("t");
    const device = await newBoundDevice();
    const call = await rpc("get_client_control_state", { ...deviceArgs(device), p_hardware_id: spoil(device.hardwareId) });
    expect([call.status, call.body.message]).toEqual([400, "HARDWARE_ID_INVALID"]);
  });

  it("cannot be registered with another family's code, which stays unused", async () => {
    const device = await newBoundDevice();
    const child = await newGuardian();
    const code = await admin("create-code", child.email);
    const res = await register(code, device.hardwareId);
    expect(res.body).toEqual({ success: false, pc_id: null, guardian_id: null, message: "PC_BOUND_TO_ANOTHER_FAMILY" });
    expect(await unused(code)).toBe("t");
    expect(JSON.parse(await admin("list-pcs", child.email))).toEqual([]);
  });

  it("is registered again with its own family's code as the same record, under a new machine id", async () => {
    const device = await newBoundDevice();
    await admin("set-schedule", device.pcId, "1", "90");
    const newMachine = randomUUID();
    const res = await register(await admin("create-code", device.email), device.hardwareId, newMachine);
    expect(res.body).toMatchObject({ success: true, pc_id: device.pcId });
    // The old machine id no longer answers; the new one does, with the rules kept.
    const old = await rpc("get_client_control_state", { ...deviceArgs(device), p_hardware_id: device.hardwareId });
    expect(old.body.message).toBe("PC_NOT_AUTHORIZED");
    const fresh = await rpc("get_client_state", {
      p_pc_id: device.pcId, p_machine_id: newMachine, p_hardware_id: device.hardwareId, p_target_date: today(),
    });
    expect(fresh.status).toBe(200);
    expect(fresh.body.schedules.map((s: { weekday: number }) => s.weekday)).toEqual([1]);
  });

  it("can be registered by another family after its guardian releases it, and the old record then refuses it", async () => {
    const device = await newBoundDevice();
    const other = await newGuardian();
    const child = await rpc("guardian_release_pc", { p_pc_id: device.pcId }, { token: await tokenOf(other) });
    expect([child.status, child.body.message]).toEqual([400, "PC_NOT_FOUND"]);
    const released = await rpc("guardian_release_pc", { p_pc_id: device.pcId }, { token: await tokenOf(device) });
    expect(released.status).toBe(200);
    // Still answering, unbound, until someone registers the machine; it does not bind itself again.
    const between = await rpc("get_client_control_state", { ...deviceArgs(device), p_hardware_id: device.hardwareId });
    expect(between.status).toBe(200);
    const res = await register(await admin("create-code", other.email), device.hardwareId);
    expect(res.body.success).toBe(true);
    expect(res.body.pc_id).not.toBe(device.pcId);
    const after = await rpc("get_client_control_state", { ...deviceArgs(device), p_hardware_id: device.hardwareId });
    expect(after.body.message).toBe("PC_NOT_AUTHORIZED");
    // The first family keeps the record and its history.
    expect(JSON.parse(await admin("list-pcs", device.email)).map((p: { id: string }) => p.id)).toEqual([device.pcId]);
  });
});

describe("the child's own account", () => {
  it("gets nothing from the family's PC: no registration with a new machine id, and no record that answers it", async () => {
    const device = await newBoundDevice();
    const child = await newGuardian();
    // config.json and machine_id.txt deleted: the client registers afresh with the child's code.
    const code = await admin("create-code", child.email);
    const again = await register(code, device.hardwareId, randomUUID());
    expect(again.body.message).toBe("PC_BOUND_TO_ANOTHER_FAMILY");
    // A registration by hand without the identity makes a record, but the PC's
    // calls (which carry it) are refused there: config.json pointed at it gets nothing.
    const machineId = randomUUID();
    const byHand = await register(code, undefined, machineId);
    expect(byHand.body.success).toBe(true);
    const pointed = await rpc("get_client_control_state", {
      p_pc_id: byHand.body.pc_id, p_machine_id: machineId, p_hardware_id: device.hardwareId,
    });
    expect([pointed.status, pointed.body.message]).toEqual([400, "PC_NOT_AUTHORIZED"]);
    // And the family's PC still answers its own calls only.
    const own = await rpc("get_client_control_state", { ...deviceArgs(device), p_hardware_id: device.hardwareId });
    expect(own.status).toBe(200);
  });
});

describe("an old client", () => {
  it("registers and calls without a hardware identity, unbound, as before", async () => {
    const device = await newDevice();
    expect(await sql(`select hardware_id_hash is null from norvik.pcs where id = :'id'`, { id: device.pcId })).toBe("t");
    const res = await rpc("get_client_state", { ...deviceArgs(device), p_target_date: today() });
    expect(res.status).toBe(200);
  });

  it("is bound by its first call after an update that sends the identity, and then needs it", async () => {
    const device = await newDevice();
    const hardwareId = newHardwareId();
    const first = await rpc("client_heartbeat", { ...deviceArgs(device), p_hardware_id: hardwareId });
    expect(first.status).toBe(204);
    const without = await rpc("client_heartbeat", deviceArgs(device));
    expect([without.status, without.body?.message]).toEqual([400, "PC_NOT_AUTHORIZED"]);
    const other = await newGuardian();
    const taken = await register(await admin("create-code", other.email), hardwareId);
    expect(taken.body.message).toBe("PC_BOUND_TO_ANOTHER_FAMILY");
  });
});
