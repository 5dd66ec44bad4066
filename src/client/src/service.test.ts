import { describe, expect, it } from "vitest";
import { createSupabaseService } from "./service";
import { ServiceKeyError } from "./serviceKey";

const URL_BASE = "http://127.0.0.1:54321";
const KEY = "sb_publishable_NorvikLocalDevelopmentOnly_Key1";
const GUARDIAN_TOKEN = "guardian.access.token";

interface Seen {
  path: string;
  headers: Headers;
  body: unknown;
}

function json(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
}

/** A stand-in for the service's HTTP side that records every request. */
function fakeFetch(routes: Record<string, (body: unknown) => Response>) {
  const seen: Seen[] = [];
  const fetchStub = async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const request = new Request(input, init);
    const url = new URL(request.url);
    const text = await request.text();
    seen.push({ path: url.pathname + url.search, headers: request.headers, body: text ? JSON.parse(text) : null });
    const route = routes[url.pathname];
    if (!route) throw new TypeError("Failed to fetch");
    return route(text ? JSON.parse(text) : null);
  };
  return { seen, fetch: fetchStub };
}

const signInRoute = (body: unknown) => {
  const { email, password } = body as { email: string; password: string };
  if (email !== "mom@example.com" || password !== "right") {
    return json(400, { code: "invalid_credentials", message: "Invalid login credentials" });
  }
  return json(200, {
    access_token: GUARDIAN_TOKEN,
    token_type: "bearer",
    expires_in: 3600,
    expires_at: Math.floor(Date.now() / 1000) + 3600,
    refresh_token: "refresh",
    user: { id: "guardian-1", email, role: "authenticated", aud: "authenticated" },
  });
};

describe("service client", () => {
  it("calls procedures with named parameters and the public key", async () => {
    const http = fakeFetch({ "/rest/v1/rpc/get_client_state": () => json(200, { success: true }) });
    const service = createSupabaseService({ url: URL_BASE, key: KEY, fetch: http.fetch });
    const result = await service.call("get_client_state", {
      p_pc_id: "pc-1",
      p_machine_id: "m-1",
      p_target_date: "2026-01-05",
    });
    expect(result).toEqual({ data: { success: true }, error: null });
    const [request] = http.seen;
    expect(request?.path).toBe("/rest/v1/rpc/get_client_state");
    expect(request?.body).toEqual({ p_pc_id: "pc-1", p_machine_id: "m-1", p_target_date: "2026-01-05" });
    expect(request?.headers.get("apikey")).toBe(KEY);
    expect(request?.headers.get("authorization")).toBe(`Bearer ${KEY}`);
  });

  it("gives the service's message for a raised exception and a transport failure", async () => {
    const http = fakeFetch({
      "/rest/v1/rpc/client_heartbeat": () =>
        json(400, { code: "P0001", details: null, hint: null, message: "PC_NOT_FOUND" }),
    });
    const service = createSupabaseService({ url: URL_BASE, key: KEY, fetch: http.fetch });
    const raised = await service.call("client_heartbeat", { p_pc_id: "x", p_machine_id: "y" });
    expect(raised.error?.message).toBe("PC_NOT_FOUND");
    const unreachable = await service.call("client_poll", { p_pc_id: "x", p_machine_id: "y" });
    expect(unreachable.data).toBeNull();
    expect(unreachable.error?.message).toContain("Failed to fetch");
  });

  it("asks the service, as the signed-in guardian, whether the account guards this PC", async () => {
    const http = fakeFetch({
      "/auth/v1/token": signInRoute,
      "/rest/v1/rpc/guardian_is_pc_guardian": (body) => json(200, (body as { p_pc_id: string }).p_pc_id === "pc-1"),
      "/rest/v1/rpc/client_heartbeat": () => new Response(null, { status: 204 }),
    });
    const service = createSupabaseService({ url: URL_BASE, key: KEY, fetch: http.fetch });
    await expect(service.signIn("mom@example.com", "right", "pc-1")).resolves.toEqual({
      userId: "guardian-1",
      approved: true,
      error: null,
    });
    const question = http.seen.find((s) => s.path === "/rest/v1/rpc/guardian_is_pc_guardian");
    expect(question?.headers.get("authorization")).toBe(`Bearer ${GUARDIAN_TOKEN}`);
    expect(question?.body).toEqual({ p_pc_id: "pc-1" });
    await expect(service.signIn("mom@example.com", "right", "pc-2")).resolves.toMatchObject({ approved: false });

    // Later procedure calls stay on the public key.
    await service.call("client_heartbeat", { p_pc_id: "pc-1", p_machine_id: "m-1" });
    const rpc = http.seen.find((s) => s.path === "/rest/v1/rpc/client_heartbeat");
    expect(rpc?.headers.get("authorization")).toBe(`Bearer ${KEY}`);
  });

  it("does not approve when the service refuses the question", async () => {
    const http = fakeFetch({
      "/auth/v1/token": signInRoute,
      "/rest/v1/rpc/guardian_is_pc_guardian": () =>
        json(400, { code: "P0001", message: "NOT_A_GUARDIAN", details: null, hint: null }),
    });
    const service = createSupabaseService({ url: URL_BASE, key: KEY, fetch: http.fetch });
    await expect(service.signIn("mom@example.com", "right", "pc-1")).resolves.toMatchObject({
      userId: "guardian-1",
      approved: false,
    });
  });

  it("reports a wrong password as a failed sign-in", async () => {
    const http = fakeFetch({ "/auth/v1/token": signInRoute });
    const service = createSupabaseService({ url: URL_BASE, key: KEY, fetch: http.fetch });
    const result = await service.signIn("mom@example.com", "wrong", "pc-1");
    expect(result.userId).toBeNull();
    expect(result.error?.message).toBe("Invalid login credentials");
    expect(http.seen[0]?.path).toBe("/auth/v1/token?grant_type=password");
    expect(http.seen[0]?.body).toMatchObject({ email: "mom@example.com", password: "wrong" });
    expect(http.seen).toHaveLength(1);
  });

  it.each([
    ["a procedure without a result (204)", new Response(null, { status: 204 }), { data: null, error: null }],
    ["a list of rows", json(200, [{ success: true }]), { data: [{ success: true }], error: null }],
    [
      "an unknown procedure",
      json(404, { code: "PGRST202", details: null, hint: null, message: "Could not find the function" }),
      { data: null, error: { message: "Could not find the function" } },
    ],
    ["a gateway's plain-text error", new Response("Bad Gateway", { status: 502 }), { data: null, error: { message: "Bad Gateway" } }],
    ["an error without a body", new Response(null, { status: 503, statusText: "Service Unavailable" }), { data: null, error: { message: "503 Service Unavailable" } }],
    ["a success that is not JSON", new Response("<html>", { status: 200 }), { data: null, error: { message: "<html>" } }],
  ])("answers %s as the flows expect", async (_name, response, expected) => {
    const http = fakeFetch({ "/rest/v1/rpc/client_heartbeat": () => response });
    const service = createSupabaseService({ url: `${URL_BASE}/`, key: KEY, fetch: http.fetch });
    await expect(service.call("client_heartbeat", { p_pc_id: "pc-1", p_machine_id: "m-1" })).resolves.toEqual(expected);
    // A base address with a trailing slash still reaches the same path.
    expect(http.seen[0]?.path).toBe("/rest/v1/rpc/client_heartbeat");
  });

  it.each([
    ["an answer without a session", json(200, { user: { id: "guardian-1" } })],
    ["an answer without a user", json(200, { access_token: "a", refresh_token: "r", expires_in: 3600 })],
    ["an answer that is not JSON", new Response("ok", { status: 200 })],
    ["a server failure", new Response(null, { status: 500, statusText: "Internal Server Error" })],
  ])("does not count %s as a sign-in", async (_name, response) => {
    const http = fakeFetch({ "/auth/v1/token": () => response });
    const service = createSupabaseService({ url: URL_BASE, key: KEY, fetch: http.fetch });
    const result = await service.signIn("mom@example.com", "right", "pc-1");
    expect(result.userId).toBeNull();
    expect(result.approved).toBe(false);
    expect(result.error?.message).toBeTruthy();
  });

  it("reports an unreachable sign-in as a failure", async () => {
    const service = createSupabaseService({ url: URL_BASE, key: KEY, fetch: fakeFetch({}).fetch });
    await expect(service.signIn("mom@example.com", "right", "pc-1")).resolves.toEqual({
      userId: null,
      approved: false,
      error: { message: "Failed to fetch" },
    });
  });

  it("refuses to be made with a secret key", () => {
    expect(() => createSupabaseService({ url: URL_BASE, key: "sb_secret_0123456789abcdefghijklmnopqrs" })).toThrow(
      ServiceKeyError,
    );
  });
});
