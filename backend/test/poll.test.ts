import { randomUUID } from "node:crypto";
import { describe, expect, it } from "vitest";
import { BASE_URL, KEY, deviceArgs, newDevice, rpc, serviceDate, signIn } from "./helpers";

describe("the combined poll", () => {
  it("answers the control state and the latest time request as the two older calls do", async () => {
    const d = await newDevice();
    const token = (await signIn(d.email, d.password)).body.access_token;
    const poll = async () => (await rpc("client_poll", deviceArgs(d))).body;
    const older = async () => ({
      pc: (await rpc("get_client_control_state", deviceArgs(d))).body.pc,
      request: (await rpc("client_get_time_request", deviceArgs(d))).body.request,
    });

    const first = await poll();
    expect(first).toMatchObject({ success: true, request: null, syncedAt: expect.any(String) });
    expect({ pc: first.pc, request: first.request }).toEqual(await older());

    const id = randomUUID();
    await rpc("client_request_time", {
      ...deviceArgs(d),
      p_request_id: id,
      p_request_date: await serviceDate("UTC"),
      p_minutes: 30,
      p_message: "",
    });
    await rpc("guardian_set_forced_lock", { p_pc_id: d.pcId, p_forced_lock: true }, { token });
    const waiting = await poll();
    expect(waiting.request).toMatchObject({ id, status: "pending" });
    expect(waiting.pc.forced_lock).toBe(true);
    expect({ pc: waiting.pc, request: waiting.request }).toEqual(await older());

    await rpc("guardian_answer_time_request", { p_request_id: id, p_grant: true }, { token });
    const answered = await poll();
    expect(answered.request).toMatchObject({ id, status: "granted", granted_minutes: 30 });
    expect({ pc: answered.pc, request: answered.request }).toEqual(await older());
  });

  it("answers POST only and only with the PC's machine id", async () => {
    const d = await newDevice();
    const query = new URLSearchParams({ p_pc_id: d.pcId, p_machine_id: d.machineId });
    const get = await fetch(`${BASE_URL}/rest/v1/rpc/client_poll?${query}`, { headers: { apikey: KEY, Authorization: `Bearer ${KEY}` } });
    expect(get.status).toBe(405);
    const wrong = await rpc("client_poll", { p_pc_id: d.pcId, p_machine_id: "guess" });
    expect([wrong.status, wrong.body.message]).toEqual([400, "PC_NOT_AUTHORIZED"]);
  });
});
