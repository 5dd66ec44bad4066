// The stand-in's front door: the hosted service's REST and password sign-in
// interface on loopback, in front of PostgREST. Like the platform it turns the
// publishable key into an anon token, and it answers with the platform's CORS
// headers and error shapes. No dependencies beyond Node itself.
import { Agent, createServer, request as httpRequest } from "node:http";
import { createHmac, randomBytes, randomUUID, timingSafeEqual } from "node:crypto";
import { readFileSync } from "node:fs";

const PORT = Number(process.env.NORVIK_GATEWAY_PORT ?? 54321);
const REST_PORT = Number(process.env.NORVIK_REST_PORT ?? 54323);
const PUBLISHABLE_KEY = process.env.NORVIK_PUBLISHABLE_KEY ?? "";
const JWT_SECRET = readFileSync(process.env.NORVIK_JWT_SECRET_FILE ?? "", "utf8").trim();
const HOST = "127.0.0.1";
const MAX_BODY = 1024 * 1024;
// No procedure takes more than a few kilobytes; a larger body is refused
// before PostgREST parses it.
const MAX_REST_BODY = 64 * 1024;
// Failed password sign-ins per caller address within five minutes, as the
// hosted sign-in server limits them (its default for sign-ins per address).
const SIGN_IN_FAILURES = Number(process.env.NORVIK_SIGN_IN_FAILURES_PER_5_MIN ?? 30);
const SIGN_IN_WINDOW_MS = 5 * 60 * 1000;
const ACCESS_TOKEN_SECONDS = 3600;
// Connections to PostgREST are kept open between calls.
const upstreamAgent = new Agent({ keepAlive: true, maxSockets: 32 });
const AUTH_API_VERSION = "2024-01-01";

if (!/^sb_publishable_.{31}$/.test(PUBLISHABLE_KEY)) throw new Error("NORVIK_PUBLISHABLE_KEY is not a publishable key");
if (JWT_SECRET.length < 32) throw new Error("the JWT secret is shorter than 32 characters");

const base64url = (value) => Buffer.from(value).toString("base64url");

export function signJwt(claims, secret = JWT_SECRET) {
  const head = base64url(JSON.stringify({ alg: "HS256", typ: "JWT" }));
  const body = base64url(JSON.stringify(claims));
  const sig = createHmac("sha256", secret).update(`${head}.${body}`).digest("base64url");
  return `${head}.${body}.${sig}`;
}

const now = () => Math.floor(Date.now() / 1000);
// Long-lived role tokens, as the platform's legacy anon and service keys are.
const ANON_TOKEN = signJwt({ iss: "norvik-dev", role: "anon", iat: now(), exp: now() + 10 * 365 * 86400 });
const SERVICE_TOKEN = signJwt({ iss: "norvik-dev", role: "service_role", iat: now(), exp: now() + 10 * 365 * 86400 });

function sameText(a, b) {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && timingSafeEqual(x, y);
}

function corsHeaders(req) {
  return {
    "access-control-allow-origin": "*",
    "access-control-allow-methods": "GET,HEAD,POST,PUT,PATCH,DELETE,OPTIONS",
    "access-control-allow-headers":
      req.headers["access-control-request-headers"] ??
      "authorization,apikey,content-type,content-profile,accept-profile,prefer,range,x-client-info,x-supabase-api-version",
    "access-control-expose-headers": "content-range,content-profile,x-sb-error-code,x-supabase-api-version",
    "access-control-max-age": "3600",
  };
}

function sendJson(req, res, status, body, extra = {}) {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    ...corsHeaders(req),
    "content-type": "application/json; charset=utf-8",
    "content-length": Buffer.byteLength(text),
    ...extra,
  });
  res.end(text);
}

function readBody(req, limit = MAX_BODY) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on("data", (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(Object.assign(new Error("payload too large"), { status: 413 }));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

// The key may come as the "apikey" header or query parameter, as on the platform.
function apiKeyOf(req, url) {
  return req.headers.apikey ?? url.searchParams.get("apikey");
}

function checkApiKey(req, res, url) {
  const key = apiKeyOf(req, url);
  if (!key) {
    sendJson(req, res, 401, {
      message: "No API key found in request",
      hint: "No `apikey` request header or url param was found.",
    });
    return false;
  }
  if (!sameText(key, PUBLISHABLE_KEY)) {
    sendJson(req, res, 401, {
      message: "Invalid API key",
      hint: "Double check your Supabase `anon` or `service_role` API key.",
    });
    return false;
  }
  return true;
}

// The token PostgREST sees: anon for the publishable key (as header or as
// Bearer), a user's own access token as it is (PostgREST checks its
// signature), anything else refused.
function upstreamAuthorization(req) {
  const header = req.headers.authorization;
  if (!header) return `Bearer ${ANON_TOKEN}`;
  const match = /^Bearer\s+(\S+)$/i.exec(header);
  if (!match) return null;
  const token = match[1];
  if (token.startsWith("sb_")) return sameText(token, PUBLISHABLE_KEY) ? `Bearer ${ANON_TOKEN}` : null;
  if (token.split(".").length === 3) return `Bearer ${token}`;
  return null;
}

function forward(req, res, { path, method, headers, body }) {
  return new Promise((resolve) => {
    const upstream = httpRequest(
      { host: HOST, port: REST_PORT, path, method, headers, agent: upstreamAgent },
      (up) => {
        const out = { ...corsHeaders(req) };
        for (const [name, value] of Object.entries(up.headers)) {
          if (!["connection", "keep-alive", "transfer-encoding", "server"].includes(name)) out[name] = value;
        }
        res.writeHead(up.statusCode ?? 502, out);
        up.pipe(res);
        up.on("end", resolve);
        up.on("error", resolve);
      },
    );
    upstream.on("error", () => {
      if (!res.headersSent) {
        sendJson(req, res, 502, { message: "An invalid response was received from the upstream server" });
      } else {
        res.destroy();
      }
      resolve();
    });
    upstream.end(body);
  });
}

// Only the public schema is offered to callers; the sign-in helpers live in a
// schema of their own that the gateway alone asks for.
function profileAllowed(req) {
  for (const name of ["accept-profile", "content-profile"]) {
    const value = req.headers[name];
    if (value !== undefined && value.trim() !== "public") return false;
  }
  return true;
}

async function handleRest(req, res, url) {
  if (!checkApiKey(req, res, url)) return;
  const authorization = upstreamAuthorization(req);
  if (!authorization) {
    sendJson(req, res, 401, { code: "PGRST301", details: null, hint: null, message: "Invalid authorization header" });
    return;
  }
  if (!profileAllowed(req)) {
    sendJson(req, res, 406, {
      code: "PGRST106",
      details: null,
      hint: null,
      message: "The schema must be one of the following: public",
    });
    return;
  }
  const body = await readBody(req, MAX_REST_BODY);
  url.searchParams.delete("apikey");
  const headers = {};
  for (const name of ["accept", "accept-profile", "content-profile", "content-type", "prefer", "range", "range-unit"]) {
    if (req.headers[name] !== undefined) headers[name] = req.headers[name];
  }
  headers.authorization = authorization;
  // As the platform's proxy does: the caller's address, set here and never
  // taken from the caller (the registration attempt limit counts by it).
  headers["x-real-ip"] = req.socket.remoteAddress ?? "";
  headers["content-length"] = body.length;
  const query = url.searchParams.toString();
  const path = url.pathname.slice("/rest/v1".length) || "/";
  await forward(req, res, { path: path + (query ? `?${query}` : ""), method: req.method, headers, body });
}

function callService(fn, args) {
  return new Promise((resolve, reject) => {
    const body = Buffer.from(JSON.stringify(args));
    const upstream = httpRequest(
      {
        host: HOST,
        port: REST_PORT,
        path: `/rpc/${fn}`,
        method: "POST",
        agent: upstreamAgent,
        headers: {
          authorization: `Bearer ${SERVICE_TOKEN}`,
          "content-type": "application/json",
          "content-profile": "norvik_dev_auth",
          "content-length": body.length,
        },
      },
      (up) => {
        const chunks = [];
        up.on("data", (c) => chunks.push(c));
        up.on("end", () => {
          const text = Buffer.concat(chunks).toString("utf8");
          if (up.statusCode !== 200) reject(new Error(`sign-in lookup failed with status ${up.statusCode}`));
          else resolve(text ? JSON.parse(text) : null);
        });
        up.on("error", reject);
      },
    );
    upstream.on("error", reject);
    upstream.end(body);
  });
}

function authError(req, res, status, code, message) {
  // Clients that name an API version get the current error shape; older ones
  // the earlier one.
  if (req.headers["x-supabase-api-version"]) {
    // Clients read the error code from "code" only when the answer names the
    // version it speaks.
    sendJson(req, res, status, { code, message }, { "x-sb-error-code": code, "x-supabase-api-version": AUTH_API_VERSION });
  } else {
    sendJson(req, res, status, { code: status, error_code: code, msg: message }, { "x-sb-error-code": code });
  }
}

async function handleToken(req, res, url) {
  if (!checkApiKey(req, res, url)) return;
  if (req.method !== "POST") {
    authError(req, res, 405, "method_not_allowed", "Method not allowed");
    return;
  }
  const grant = url.searchParams.get("grant_type");
  if (grant !== "password" && grant !== "refresh_token") {
    authError(req, res, 400, "validation_failed", "unsupported_grant_type");
    return;
  }
  let input;
  try {
    input = JSON.parse((await readBody(req)).toString("utf8") || "{}");
  } catch {
    authError(req, res, 400, "bad_json", "Could not parse request body as JSON");
    return;
  }
  if (grant === "refresh_token") {
    // Each refresh token is good for one use, as on the platform; a used or
    // unknown one (the stand-in keeps them in memory only) ends the session.
    const token = typeof input?.refresh_token === "string" ? input.refresh_token : "";
    const user = refreshTokens.get(token);
    refreshTokens.delete(token);
    if (!user) {
      authError(req, res, 400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
      return;
    }
    sendSession(req, res, user);
    return;
  }
  const email = typeof input?.email === "string" ? input.email : "";
  const password = typeof input?.password === "string" ? input.password : "";
  if (!email) {
    authError(req, res, 400, "validation_failed", "missing email or phone");
    return;
  }
  const address = req.socket.remoteAddress ?? "";
  if (signInThrottled(address)) {
    authError(req, res, 429, "over_request_rate_limit", "Request rate limit reached");
    return;
  }
  if (!password) {
    noteSignInFailure(address);
    authError(req, res, 400, "invalid_credentials", "Invalid login credentials");
    return;
  }
  const user = await callService("password_sign_in", { p_email: email, p_password: password });
  if (!user) {
    noteSignInFailure(address);
    authError(req, res, 400, "invalid_credentials", "Invalid login credentials");
    return;
  }
  sendSession(req, res, user);
}

// Recent failed sign-ins per caller address (times in ms), oldest first.
const signInFailures = new Map();
const MAX_THROTTLED_ADDRESSES = 100_000;

function recentFailures(address) {
  const since = Date.now() - SIGN_IN_WINDOW_MS;
  const times = (signInFailures.get(address) ?? []).filter((t) => t > since);
  if (times.length) signInFailures.set(address, times);
  else signInFailures.delete(address);
  return times;
}

function signInThrottled(address) {
  return recentFailures(address).length >= SIGN_IN_FAILURES;
}

function noteSignInFailure(address) {
  const times = recentFailures(address);
  if (!times.length && signInFailures.size >= MAX_THROTTLED_ADDRESSES) {
    signInFailures.delete(signInFailures.keys().next().value);
  }
  times.push(Date.now());
  signInFailures.set(address, times.slice(-SIGN_IN_FAILURES));
}

// Refresh tokens handed out and not yet used, with the user each stands for.
const refreshTokens = new Map();
const MAX_REFRESH_TOKENS = 10_000;

function sendSession(req, res, user) {
  const issuedAt = now();
  const sessionId = randomUUID();
  const accessToken = signJwt({
    aud: "authenticated",
    exp: issuedAt + ACCESS_TOKEN_SECONDS,
    iat: issuedAt,
    iss: `http://${HOST}:${PORT}/auth/v1`,
    sub: user.id,
    email: user.email,
    phone: "",
    app_metadata: user.app_metadata,
    user_metadata: user.user_metadata,
    role: "authenticated",
    aal: "aal1",
    amr: [{ method: "password", timestamp: issuedAt }],
    session_id: sessionId,
    is_anonymous: false,
  });
  sendJson(req, res, 200, {
    access_token: accessToken,
    token_type: "bearer",
    expires_in: ACCESS_TOKEN_SECONDS,
    expires_at: issuedAt + ACCESS_TOKEN_SECONDS,
    refresh_token: newRefreshToken(user),
    user,
  }, req.headers["x-supabase-api-version"] ? { "x-supabase-api-version": AUTH_API_VERSION } : {});
}

function newRefreshToken(user) {
  if (refreshTokens.size >= MAX_REFRESH_TOKENS) refreshTokens.delete(refreshTokens.keys().next().value);
  const token = randomBytes(18).toString("base64url");
  refreshTokens.set(token, user);
  return token;
}

const server = createServer(async (req, res) => {
  let url;
  try {
    url = new URL(req.url ?? "/", `http://${HOST}:${PORT}`);
  } catch {
    sendJson(req, res, 400, { message: "Bad request" });
    return;
  }
  try {
    if (req.method === "OPTIONS") {
      res.writeHead(204, corsHeaders(req));
      res.end();
    } else if (url.pathname === "/health") {
      sendJson(req, res, 200, { ok: true });
    } else if (url.pathname === "/rest/v1" || url.pathname.startsWith("/rest/v1/")) {
      await handleRest(req, res, url);
    } else if (url.pathname === "/auth/v1/token") {
      await handleToken(req, res, url);
    } else if (url.pathname === "/auth/v1/logout") {
      if (checkApiKey(req, res, url)) {
        res.writeHead(204, corsHeaders(req));
        res.end();
      }
    } else {
      sendJson(req, res, 404, { message: "no Route matched with those values" });
    }
  } catch (error) {
    // Details go to the log, never to the caller.
    console.error(new Date().toISOString(), req.method, url.pathname, error?.message ?? error);
    if (!res.headersSent) {
      sendJson(req, res, error?.status ?? 500, {
        message: error?.status === 413 ? "Payload too large" : "An unexpected error occurred",
      });
    } else {
      res.destroy();
    }
  }
});

server.keepAliveTimeout = 65_000;
server.listen(PORT, HOST, () => {
  console.error(`${new Date().toISOString()} gateway listening on http://${HOST}:${PORT}`);
});

const shutdown = () => server.close(() => process.exit(0));
process.on("SIGTERM", shutdown);
process.on("SIGINT", shutdown);
