// A guardian's lock with an end, and the service's clock the console reads.
import { describe, expect, it } from "vitest";
import { deviceArgs, newDevice, newGuardian, rpc, signIn } from "./helpers";

async function tokenOf(email: string, password: string): Promise<string> {
  const res = await signIn(email, password);
  expect(res.status).toBe(200);
  return res.body.access_token as string;
}

async function serviceNow(token: string): Promise<number> {
  const res = await rpc("guardian_service_time", {}, { token });
  expect(res.status).toBe(200);
  return Date.parse(res.body.now as string);
}

describe("timed lock", () => {
  it("locks until the end, then reads as unlocked to old and new clients alike", async () => {
    const d = await newDevice();
    const token = await tokenOf(d.email, d.password);
    const until = new Date((await serviceNow(token)) + 2000).toISOString();
    const set = await rpc("guardian_set_forced_lock_until", { p_pc_id: d.pcId, p_until: until }, { token });
    expect(set.status).toBe(200);
    const during = await rpc("get_client_control_state", deviceArgs(d));
    expect(during.body.pc).toMatchObject({ forced_lock: true, forced_lock_until: until });

    await new Promise((ok) => setTimeout(ok, 2500));
    const after = await rpc("get_client_control_state", deviceArgs(d));
    expect(after.body.pc).toMatchObject({ forced_lock: false, forced_lock_until: null });
  });

  it("drops the end when the lock is switched on or off without one", async () => {
    const d = await newDevice();
    const token = await tokenOf(d.email, d.password);
    const until = new Date((await serviceNow(token)) + 3_600_000).toISOString();
    await rpc("guardian_set_forced_lock_until", { p_pc_id: d.pcId, p_until: until }, { token });
    await rpc("guardian_set_forced_lock", { p_pc_id: d.pcId, p_forced_lock: true }, { token });
    const state = await rpc("get_client_control_state", deviceArgs(d));
    expect(state.body.pc).toMatchObject({ forced_lock: true, forced_lock_until: null });
  });

  it.each([
    ["an end already past", -60_000],
    ["an end more than two days ahead", 49 * 3_600_000],
  ])("refuses %s", async (_label, offset) => {
    const d = await newDevice();
    const token = await tokenOf(d.email, d.password);
    const until = new Date((await serviceNow(token)) + offset).toISOString();
    const res = await rpc("guardian_set_forced_lock_until", { p_pc_id: d.pcId, p_until: until }, { token });
    expect(res.status).toBe(400);
    expect(res.body.message).toBe("INVALID_LOCK_END");
    expect((await rpc("get_client_control_state", deviceArgs(d))).body.pc.forced_lock).toBe(false);
  });

  it("lets no other guardian lock the PC, and tells its clock to guardians only", async () => {
    const d = await newDevice();
    const other = await newGuardian();
    const theirs = await tokenOf(other.email, other.password);
    const until = new Date((await serviceNow(theirs)) + 60_000).toISOString();
    const res = await rpc("guardian_set_forced_lock_until", { p_pc_id: d.pcId, p_until: until }, { token: theirs });
    expect(res.status).toBe(400);
    expect((await rpc("get_client_control_state", deviceArgs(d))).body.pc.forced_lock).toBe(false);
    expect((await rpc("guardian_service_time", {})).status).not.toBe(200);
  });
});
