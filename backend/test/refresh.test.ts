import { describe, expect, it } from "vitest";
import { BASE_URL, KEY, newGuardian, rpc, signIn } from "./helpers";

const refresh = (token: unknown) =>
  fetch(`${BASE_URL}/auth/v1/token?grant_type=refresh_token`, {
    method: "POST",
    headers: { apikey: KEY, "Content-Type": "application/json", "X-Supabase-Api-Version": "2024-01-01" },
    body: JSON.stringify({ refresh_token: token }),
  }).then(async (res) => ({ status: res.status, body: await res.json() }));

describe("session refresh", () => {
  it("gives a new session for a refresh token once, and works as the same guardian", async () => {
    const g = await newGuardian();
    const first = await signIn(g.email, g.password);
    const renewed = await refresh(first.body.refresh_token);
    expect(renewed.status).toBe(200);
    expect(renewed.body.user.id).toBe(g.guardianId);
    expect(renewed.body.refresh_token).not.toBe(first.body.refresh_token);
    const pcs = await rpc("guardian_list_pcs", {}, { token: renewed.body.access_token });
    expect([pcs.status, pcs.body]).toEqual([200, []]);

    // A used token, an unknown one and none at all end the session.
    for (const token of [first.body.refresh_token, "not-a-token", undefined]) {
      const res = await refresh(token);
      expect([res.status, res.body.code]).toEqual([400, "refresh_token_not_found"]);
    }
  });
});
