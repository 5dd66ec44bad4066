// Answers the service's REST and sign-in requests inside the browser, so the
// preview build runs whole without a backend. Every request body is recorded.
import type { Page, Route } from "playwright-core";

const PREVIEW_SERVICE = "http://127.0.0.1:54321";

export interface Recorded {
  path: string;
  body: Record<string, unknown>;
  raw: string;
}

export type RpcAnswer = { status?: number; json?: unknown };
export type RpcHandler = (body: Record<string, unknown>) => RpcAnswer;

export interface ServiceStub {
  requests: Recorded[];
  rpc(name: string, handler: RpcHandler): void;
  /** The user id a sign-in with this e-mail and password gets; anything else is refused. */
  account(email: string, password: string, userId: string): void;
  /** Makes this user the PC's guardian: the service's guardian check answers true for their token only. */
  guardian(userId: string): void;
  bodiesOf(name: string): Array<Record<string, unknown>>;
}

function fakeJwt(sub: string): string {
  const part = (value: object) => Buffer.from(JSON.stringify(value)).toString("base64url");
  return `${part({ alg: "HS256", typ: "JWT" })}.${part({ sub, role: "authenticated", exp: 4102444800 })}.c2ln`;
}

// The user id in a bearer token made by fakeJwt, or null.
function subjectOf(authorization: string | undefined): string | null {
  const payload = authorization?.replace(/^Bearer /, "").split(".")[1];
  if (!payload) return null;
  try {
    const claims = JSON.parse(Buffer.from(payload, "base64url").toString()) as { sub?: unknown };
    return typeof claims.sub === "string" ? claims.sub : null;
  } catch {
    return null;
  }
}

export async function stubService(page: Page, base = PREVIEW_SERVICE): Promise<ServiceStub> {
  const handlers = new Map<string, RpcHandler>();
  const accounts = new Map<string, string>();
  const guardians = new Set<string>();
  const stub: ServiceStub = {
    requests: [],
    rpc: (name, handler) => handlers.set(name, handler),
    account: (email, password, userId) => accounts.set(`${email}\n${password}`, userId),
    guardian: (userId) => guardians.add(userId),
    bodiesOf: (name) => stub.requests.filter((r) => r.path === `/rest/v1/rpc/${name}`).map((r) => r.body),
  };

  async function answer(route: Route): Promise<void> {
    const request = route.request();
    const cors = {
      "Access-Control-Allow-Origin": "*",
      "Access-Control-Allow-Headers": "*",
      "Access-Control-Allow-Methods": "GET, POST, OPTIONS",
    };
    if (request.method() === "OPTIONS") return route.fulfill({ status: 204, headers: cors });
    const url = new URL(request.url());
    const raw = request.postData() ?? "";
    const body = raw ? (JSON.parse(raw) as Record<string, unknown>) : {};
    stub.requests.push({ path: url.pathname, body, raw });
    const json = (status: number, value: unknown) =>
      route.fulfill({ status, headers: { ...cors, "Content-Type": "application/json" }, body: JSON.stringify(value) });

    if (url.pathname === "/auth/v1/token") {
      const userId = accounts.get(`${String(body.email)}\n${String(body.password)}`);
      if (!userId) return json(400, { code: "invalid_credentials", message: "Invalid login credentials" });
      const now = Math.floor(Date.now() / 1000);
      return json(200, {
        access_token: fakeJwt(userId),
        token_type: "bearer",
        expires_in: 3600,
        expires_at: now + 3600,
        refresh_token: "refresh",
        user: { id: userId, email: body.email, role: "authenticated", aud: "authenticated" },
      });
    }
    const name = url.pathname.replace("/rest/v1/rpc/", "");
    if (name === "guardian_is_pc_guardian" && !handlers.has(name)) {
      const user = subjectOf(request.headers()["authorization"]);
      return json(200, user !== null && guardians.has(user));
    }
    const handler = handlers.get(name);
    if (!handler) return route.fulfill({ status: 204, headers: cors });
    const result = handler(body);
    return json(result.status ?? 200, result.json ?? null);
  }

  await page.route(`${base}/**`, answer);
  return stub;
}
