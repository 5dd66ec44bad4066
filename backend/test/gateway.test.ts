import { describe, expect, it } from "vitest";
import { BASE_URL, KEY, admin, deviceArgs, newDevice, newGuardian, rpc, serviceNow, signIn, today } from "./helpers";

const decodeJwt = (token: string) => JSON.parse(Buffer.from(token.split(".")[1], "base64url").toString("utf8"));

describe("password sign-in", () => {
  it("answers the right password with a session of the platform's shape", async () => {
    const g = await newGuardian();
    // The address as typed, in another case, still names the account.
    const res = await signIn(g.email.toUpperCase(), g.password);
    expect(res.status).toBe(200);
    expect(res.body).toMatchObject({
      access_token: expect.any(String),
      token_type: "bearer",
      expires_in: expect.any(Number),
      expires_at: expect.any(Number),
      refresh_token: expect.any(String),
      user: { id: g.guardianId, email: g.email, role: "authenticated", aud: "authenticated" },
    });
    expect(res.body.expires_in).toBeGreaterThan(0);
    expect(res.body.refresh_token).not.toBe("");
    expect(decodeJwt(res.body.access_token)).toMatchObject({ sub: g.guardianId, role: "authenticated", aud: "authenticated" });
  });

  it.each([
    ["a wrong password", async (g: { email: string; password: string }) => [g.email, `${g.password}x`]],
    ["an empty password", async (g: { email: string }) => [g.email, ""]],
    ["an unknown address", async (g: { password: string }) => ["nobody-here@example.com", g.password]],
  ])("refuses %s with invalid_credentials", async (_label, pick) => {
    const g = await newGuardian();
    const [email, password] = await pick(g);
    const res = await signIn(email, password);
    expect(res.status).toBe(400);
    expect(res.body).toEqual({ code: "invalid_credentials", message: "Invalid login credentials" });
    expect(res.headers.get("x-sb-error-code")).toBe("invalid_credentials");
    expect(res.headers.get("x-supabase-api-version")).toBe("2024-01-01");
  });

  it("gives the earlier error shape to clients that name no API version", async () => {
    const g = await newGuardian();
    const res = await signIn(g.email, "wrong password", false);
    expect(res.status).toBe(400);
    expect(res.body).toMatchObject({ error_code: "invalid_credentials", msg: "Invalid login credentials" });
  });

  it("signs another account's right password in as that other account", async () => {
    const device = await newDevice();
    const stranger = await newGuardian();
    const res = await signIn(stranger.email, stranger.password);
    expect(res.status).toBe(200);
    expect(res.body.user.id).toBe(stranger.guardianId);
    expect(res.body.user.id).not.toBe(device.guardianId);
  });
});

describe("gateway", () => {
  const post = (path: string, headers: Record<string, string>, body = "{}") =>
    fetch(`${BASE_URL}${path}`, { method: "POST", headers: { "Content-Type": "application/json", ...headers }, body });

  it.each([
    ["no key", {}, "No API key found in request"],
    ["a wrong key", { apikey: "sb_publishable_0000000000000000000000000000000" }, "Invalid API key"],
    ["a secret key", { apikey: "sb_secret_00000000000000000000000000000" }, "Invalid API key"],
  ])("refuses a call with %s", async (_label, headers, message) => {
    const res = await post("/rest/v1/rpc/get_client_control_state", headers);
    expect(res.status).toBe(401);
    expect((await res.json()).message).toBe(message);
  });

  it("refuses a Bearer that is another key or no token", async () => {
    for (const bearer of ["sb_publishable_1111111111111111111111111111111", "not-a-token"]) {
      const res = await post("/rest/v1/rpc/get_client_control_state", { apikey: KEY, Authorization: `Bearer ${bearer}` });
      expect([bearer, res.status]).toEqual([bearer, 401]);
    }
  });

  it("answers a preflight with the CORS headers", async () => {
    const res = await fetch(`${BASE_URL}/rest/v1/rpc/get_client_state`, {
      method: "OPTIONS",
      headers: {
        Origin: "http://tauri.localhost",
        "Access-Control-Request-Method": "POST",
        "Access-Control-Request-Headers": "apikey,authorization,content-type,content-profile,x-client-info",
      },
    });
    expect(res.status).toBeLessThan(300);
    expect(res.headers.get("access-control-allow-origin")).toBe("*");
    expect(res.headers.get("access-control-allow-methods")).toContain("POST");
    expect(res.headers.get("access-control-allow-headers")).toContain("apikey");
    const call = await rpc("get_client_control_state", { p_pc_id: "00000000-0000-4000-8000-000000000000", p_machine_id: "x" });
    expect(call.headers.get("access-control-allow-origin")).toBe("*");
  });

  it("keeps the tables and the sign-in helpers out of reach", async () => {
    const device = await newDevice();
    const headers = { apikey: KEY, Authorization: `Bearer ${KEY}` };
    for (const path of ["/rest/v1/pcs", "/rest/v1/usage_daily"]) {
      const res = await fetch(`${BASE_URL}${path}`, { headers });
      expect([path, res.status >= 400]).toEqual([path, true]);
    }
    const viaProfile = await rpc("password_sign_in", { p_email: device.email, p_password: device.password }, {
      headers: { "Content-Profile": "norvik_dev_auth" },
    });
    expect(viaProfile.status).toBe(406);
    const viaPublic = await rpc("password_sign_in", { p_email: device.email, p_password: device.password });
    expect(viaPublic.status).toBe(404);
  });

  it("answers bad input with a clear error, never a server failure", async () => {
    const d = await newDevice();
    const cases: [string, string][] = [
      ["get_client_state", "{not json"],
      ["get_client_state", JSON.stringify({ ...deviceArgs(d) })],
      ["get_client_state", JSON.stringify({ ...deviceArgs(d), p_target_date: 5 })],
      ["get_client_state", JSON.stringify({ p_pc_id: "not-a-uuid", p_machine_id: d.machineId, p_target_date: today() })],
      ["client_insert_usage_log", JSON.stringify({ ...deviceArgs(d), p_logged_at: "yesterday", p_logged_minute: "x", p_process_name: "a", p_window_title: "b" })],
      ["client_complete_checklist", JSON.stringify({ ...deviceArgs(d), p_checklist_item_id: "x", p_target_date: today(), p_completed: "maybe" })],
      ["no_such_procedure", "{}"],
    ];
    for (const [fn, body] of cases) {
      const res = await rpc(fn, body);
      expect([fn, body, res.status >= 400 && res.status < 500, typeof res.body?.message]).toEqual([fn, body, true, "string"]);
    }
    // Values of other JSON types arrive as text and find no code.
    const odd = await rpc("register_pc_client", { p_registration_code: ["A"], p_pc_name: {}, p_machine_id: 1 });
    expect([odd.status, odd.body.success, odd.body.message]).toEqual([200, false, "INVALID_CODE"]);
  });

  it("passes each answer on whole, with its length and the upstream's headers", async () => {
    const d = await newDevice();
    const cases: [string, unknown, number][] = [
      ["client_poll", deviceArgs(d), 200],
      ["client_heartbeat", deviceArgs(d), 204],
      ["get_client_control_state", { ...deviceArgs(d), p_machine_id: "another machine" }, 400],
    ];
    for (const [fn, args, status] of cases) {
      const res = await rpc(fn, args);
      const raw = await fetch(`${BASE_URL}/rest/v1/rpc/${fn}`, {
        method: "POST",
        headers: { apikey: KEY, Authorization: `Bearer ${KEY}`, "Content-Type": "application/json" },
        body: JSON.stringify(args),
      });
      const bytes = Buffer.from(await raw.arrayBuffer());
      const length = raw.headers.get("content-length");
      expect([fn, res.status, raw.status, raw.headers.get("transfer-encoding")]).toEqual([fn, status, status, null]);
      expect([fn, length === null ? null : Number(length)]).toEqual([fn, status === 204 ? null : bytes.length]);
      if (status === 204) expect(bytes.length).toBe(0);
      // The same answer as through the client's path; only the service's time moves on.
      else expect({ ...JSON.parse(bytes.toString("utf8")), syncedAt: null }).toEqual({ ...res.body, syncedAt: null });
      expect([fn, raw.headers.get("access-control-allow-origin"), raw.headers.get("content-type")]).toEqual([
        fn,
        "*",
        status === 204 ? null : "application/json; charset=utf-8",
      ]);
    }
  });
});

describe("roles", () => {
  it("keeps the device procedures from guardians and the console procedures from devices", async () => {
    const d = await newDevice();
    const session = await signIn(d.email, d.password);
    const token = session.body.access_token as string;
    const asGuardian = await rpc("get_client_control_state", deviceArgs(d), { token });
    expect(asGuardian.status).toBe(403);
    expect(asGuardian.body.message).toMatch(/permission denied/);
    const asDevice = await rpc("guardian_list_pcs", {});
    expect(asDevice.status).toBe(401);
  });

  it("lets a signed-in guardian run the console procedures on their own PCs only", async () => {
    const d = await newDevice();
    const intruder = await newGuardian();
    const mine = (await signIn(d.email, d.password)).body.access_token as string;
    const theirs = (await signIn(intruder.email, intruder.password)).body.access_token as string;

    const listed = await rpc("guardian_list_pcs", {}, { token: mine });
    expect(listed.body.map((p: any) => p.id)).toEqual([d.pcId]);
    expect((await rpc("guardian_list_pcs", {}, { token: theirs })).body).toEqual([]);

    const lock = { p_pc_id: d.pcId, p_forced_lock: true };
    const refused = await rpc("guardian_set_forced_lock", lock, { token: theirs });
    expect([refused.status, refused.body.message]).toEqual([400, "PC_NOT_FOUND"]);
    expect((await rpc("get_client_control_state", deviceArgs(d))).body.pc.forced_lock).toBe(false);
    expect((await rpc("guardian_set_forced_lock", lock, { token: mine })).status).toBe(200);
    expect((await rpc("get_client_control_state", deviceArgs(d))).body.pc.forced_lock).toBe(true);

    const code = await rpc("guardian_create_registration_code", {}, { token: mine });
    expect(code.body.code).toMatch(/^PC-[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}$/);
    expect(Date.parse(code.body.expires_at) - serviceNow().getTime()).toBeGreaterThan(23 * 3600_000);

    const schedule = await rpc(
      "guardian_set_schedule",
      { p_pc_id: d.pcId, p_weekday: 3, p_enabled: true, p_daily_limit_minutes: 90, p_windows: [{ start_time: "15:00", end_time: "18:30" }] },
      { token: mine },
    );
    expect(schedule.body).toMatchObject({ weekday: 3, daily_limit_minutes: 90, windows: [{ start_time: "15:00:00", end_time: "18:30:00" }] });
    for (const windows of [[{ start_time: "22:00", end_time: "02:00" }], [{ start_time: "9 o'clock", end_time: "10:00" }], {}]) {
      const bad = await rpc(
        "guardian_set_schedule",
        { p_pc_id: d.pcId, p_weekday: 3, p_enabled: true, p_daily_limit_minutes: 90, p_windows: windows },
        { token: mine },
      );
      expect([JSON.stringify(windows), bad.status]).toEqual([JSON.stringify(windows), 400]);
    }
    // A refused change leaves the earlier windows in place.
    const listedSchedules = await rpc("guardian_list_schedules", { p_pc_id: d.pcId }, { token: mine });
    expect(listedSchedules.body[0].windows).toEqual([{ start_time: "15:00:00", end_time: "18:30:00" }]);
  });

  it("refuses the console procedures without a guardian", async () => {
    // A token of the right signature but no user stands for an anonymous caller.
    const res = await fetch(`${BASE_URL}/rest/v1/rpc/guardian_create_registration_code`, {
      method: "POST",
      headers: { apikey: KEY, "Content-Type": "application/json" },
      body: "{}",
    });
    expect(res.status).toBe(401);
    const out = await admin("create-guardian", `x-${Date.now()}@example.com`, "password1");
    expect(out).toMatch(/^[0-9a-f-]{36}$/);
  });
});
