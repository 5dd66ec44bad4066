// Who may act as a guardian, the exit approval the PC asks for, and the PC's
// time zone.
import { createHmac, randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { STATE_DIR, admin, deviceArgs, newDevice, newGuardian, rpc, serviceNow, signIn, sql, today } from "./helpers";

async function tokenOf(email: string, password: string): Promise<string> {
  const res = await signIn(email, password);
  expect(res.status).toBe(200);
  return res.body.access_token as string;
}

// An account that signed itself up: it can sign in, but nobody listed it as a guardian.
async function strangerToken(): Promise<{ id: string; token: string }> {
  const email = `stranger-${randomUUID()}@example.com`;
  const password = `pw-${randomUUID()}`;
  const id = await sql(
    `insert into auth.users (email, encrypted_password)
     values (:'email', extensions.crypt(:'password', extensions.gen_salt('bf', 4))) returning id`,
    { email, password },
  );
  return { id, token: await tokenOf(email, password) };
}

// What the hosted service hands an anonymous sign-in: a real user id, role
// authenticated, flagged anonymous. Here it even names a listed guardian.
function anonymousToken(sub: string): string {
  const secret = readFileSync(join(STATE_DIR, "secrets", "jwt.secret"), "utf8").trim();
  const part = (v: unknown) => Buffer.from(JSON.stringify(v)).toString("base64url");
  const now = Math.floor(Date.now() / 1000);
  const body = `${part({ alg: "HS256", typ: "JWT" })}.${part({
    aud: "authenticated",
    role: "authenticated",
    sub,
    iat: now,
    exp: now + 600,
    is_anonymous: true,
  })}`;
  return `${body}.${createHmac("sha256", secret).update(body).digest("base64url")}`;
}

describe("exit approval", () => {
  it("is true for the PC's own guardian and false for another guardian", async () => {
    const device = await newDevice();
    const other = await newGuardian();
    const own = await rpc("guardian_is_pc_guardian", { p_pc_id: device.pcId }, { token: await tokenOf(device.email, device.password) });
    expect([own.status, own.body]).toEqual([200, true]);
    const foreign = await rpc("guardian_is_pc_guardian", { p_pc_id: device.pcId }, { token: await tokenOf(other.email, other.password) });
    expect([foreign.status, foreign.body]).toEqual([200, false]);
  });

  it.each([
    ["a signed-in account that is not a guardian", async () => (await strangerToken()).token, "NOT_A_GUARDIAN"],
    ["an anonymous session", async () => anonymousToken((await newGuardian()).guardianId), "NOT_A_GUARDIAN"],
  ])("refuses %s", async (_label, token, message) => {
    const device = await newDevice();
    const res = await rpc("guardian_is_pc_guardian", { p_pc_id: device.pcId }, { token: await token() });
    expect(res.status).toBe(400);
    expect(res.body.message).toBe(message);
  });

  it("is not open to the publishable key", async () => {
    const device = await newDevice();
    const res = await rpc("guardian_is_pc_guardian", { p_pc_id: device.pcId });
    expect(res.status).toBe(401);
  });
});

describe("guardian procedures", () => {
  const calls: Array<[string, (pcId: string) => Record<string, unknown>]> = [
    ["guardian_create_registration_code", () => ({})],
    ["guardian_list_pcs", () => ({})],
    ["guardian_set_forced_lock", (pcId) => ({ p_pc_id: pcId, p_forced_lock: false })],
    ["guardian_set_time_zone", (pcId) => ({ p_pc_id: pcId, p_time_zone: "Asia/Seoul" })],
    ["guardian_get_policy_events", (pcId) => ({ p_pc_id: pcId })],
  ];

  it.each(calls)("%s refuses a signed-in non-guardian and an anonymous session", async (name, args) => {
    const device = await newDevice();
    const stranger = await strangerToken();
    for (const token of [stranger.token, anonymousToken(device.guardianId)]) {
      const res = await rpc(name, args(device.pcId), { token });
      expect([name, res.status, res.body?.message]).toEqual([name, 400, "NOT_A_GUARDIAN"]);
    }
    // Nothing was made for the stranger.
    expect(await sql(`select count(*) from norvik.registration_codes where guardian_id = :'id'`, { id: stranger.id })).toBe("0");
  });

  it("still serve a listed guardian", async () => {
    const device = await newDevice();
    const res = await rpc("guardian_list_pcs", {}, { token: await tokenOf(device.email, device.password) });
    expect(res.status).toBe(200);
    expect(res.body.map((p: { id: string }) => p.id)).toEqual([device.pcId]);
  });
});

describe("the PC's time zone", () => {
  async function registeredWith(zone: unknown, codeForm: (shown: string) => string = (shown) => shown) {
    const g = await newGuardian();
    const code = await admin("create-code", g.email);
    const machineId = randomUUID();
    const res = await rpc("register_pc_client", {
      p_registration_code: codeForm(code),
      p_pc_name: "Kid PC",
      p_machine_id: machineId,
      p_time_zone: zone,
    });
    expect(res.body.success).toBe(true);
    return { ...g, pcId: res.body.pc_id as string, machineId };
  }

  it("is stored at registration as the PC's proposal only and returned in the state and control answers", async () => {
    const device = await registeredWith("America/New_York");
    const state = await rpc("get_client_state", { ...deviceArgs(device), p_target_date: today() });
    // Neither the guardian's zone nor a confirmed one is known: no zone, never the PC's.
    expect(state.body.pc).toMatchObject({ time_zone: null, time_zone_confirmed: false, proposed_time_zone: "America/New_York" });
    const control = await rpc("get_client_control_state", deviceArgs(device));
    expect(control.body.pc).toMatchObject({ time_zone: null, proposed_time_zone: "America/New_York" });
    // The answer's syncedAt is the service's clock, which the PC trusts over its own.
    expect(Math.abs(Date.parse(control.body.syncedAt) - serviceNow().getTime())).toBeLessThan(60_000);
  });

  it("is stored with the code in any accepted form", async () => {
    // "PC-ABCD-EFGH" typed as "abcdefgh": the zone still comes with the registration.
    const device = await registeredWith("Europe/Berlin", (shown) => shown.replace(/^PC-|-/g, "").toLowerCase());
    const control = await rpc("get_client_control_state", deviceArgs(device));
    expect(control.body.pc.proposed_time_zone).toBe("Europe/Berlin");
  });

  it.each([
    ["no zone", undefined],
    ["an unknown zone", "Mars/Olympus_Mons"],
    ["a POSIX rule text", "UTC+3"],
  ])("is left unset for %s", async (_label, zone) => {
    const device = await registeredWith(zone);
    const control = await rpc("get_client_control_state", deviceArgs(device));
    expect(control.body.pc).toMatchObject({ time_zone: null, proposed_time_zone: null });
  });

  it("is changed by the guardian only, to a known zone", async () => {
    const device = await registeredWith("Asia/Seoul");
    expect(await admin("set-time-zone", device.pcId, "Europe/Berlin")).toBe("Europe/Berlin");
    const token = await tokenOf(device.email, device.password);
    const bad = await rpc("guardian_set_time_zone", { p_pc_id: device.pcId, p_time_zone: "Europe/Nowhere" }, { token });
    expect([bad.status, bad.body.message]).toEqual([400, "INVALID_TIME_ZONE"]);
    const other = await newGuardian();
    const foreign = await rpc(
      "guardian_set_time_zone",
      { p_pc_id: device.pcId, p_time_zone: "UTC" },
      { token: await tokenOf(other.email, other.password) },
    );
    expect([foreign.status, foreign.body.message]).toEqual([400, "PC_NOT_FOUND"]);
    // The device cannot reach the guardian's procedure with its key.
    const byDevice = await rpc("guardian_set_time_zone", { p_pc_id: device.pcId, p_time_zone: "UTC" });
    expect(byDevice.status).toBe(401);
    const control = await rpc("get_client_control_state", deviceArgs(device));
    expect(control.body.pc.time_zone).toBe("Europe/Berlin");
  });
});
