// The stand-in's front door: the hosted service's REST and auth interface
// (password sign-in, sign-up with confirmation by mail, password recovery,
// the signed-in user) on loopback, in front of PostgREST. Like the platform it
// turns the publishable key into an anon token, and it answers with the
// platform's CORS headers and error shapes. Mails go to an outbox folder
// (outbox.mjs). The broadcast socket endpoint is realtime.mjs.
import { Agent, createServer, request as httpRequest } from "node:http";
import { createHash, createHmac, randomBytes, randomUUID, timingSafeEqual } from "node:crypto";
import { readFileSync } from "node:fs";
import { writeMail } from "./outbox.mjs";
import { attachRealtime } from "./realtime.mjs";

const PORT = Number(process.env.NORVIK_GATEWAY_PORT ?? 54321);
const REST_PORT = Number(process.env.NORVIK_REST_PORT ?? 54323);
const PUBLISHABLE_KEY = process.env.NORVIK_PUBLISHABLE_KEY ?? "";
// The project's secret key: the service role, for server programs such as
// the mail sender (never for the client or the console).
const SECRET_KEY = process.env.NORVIK_SECRET_KEY ?? "";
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
// The hosted project's auth settings (backend/supabase/config.toml): open
// sign-ups confirmed by mail, passwords of 10 characters with letters and
// digits, one mail of a kind per address a minute, links good for an hour.
const SIGNUP_ENABLED = process.env.NORVIK_AUTH_SIGNUP !== "off";
const CONFIRMATIONS = process.env.NORVIK_AUTH_CONFIRMATIONS !== "off";
const MIN_PASSWORD = Number(process.env.NORVIK_AUTH_MIN_PASSWORD ?? 10);
const MAIL_INTERVAL_MS = Number(process.env.NORVIK_AUTH_MAIL_INTERVAL_SECONDS ?? 60) * 1000;
const LINK_SECONDS = 3600;
const SIGN_UPS_PER_5_MIN = Number(process.env.NORVIK_SIGN_UPS_PER_5_MIN ?? 30);
const OUTBOX_DIR = process.env.NORVIK_OUTBOX_DIR ?? "";
// Where a link may send the browser back to: loopback pages, and the site
// itself; anything else falls back to the site, as the platform's allow-list does.
const SITE_URL = process.env.NORVIK_SITE_URL ?? "http://127.0.0.1:3000";

if (!/^sb_publishable_.{31}$/.test(PUBLISHABLE_KEY)) throw new Error("NORVIK_PUBLISHABLE_KEY is not a publishable key");
if (SECRET_KEY && !/^sb_secret_.{31}$/.test(SECRET_KEY)) throw new Error("NORVIK_SECRET_KEY is not a secret key");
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
  if (!sameText(key, PUBLISHABLE_KEY) && !(SECRET_KEY && sameText(key, SECRET_KEY))) {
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
function upstreamAuthorization(req, url) {
  const header = req.headers.authorization;
  const secret = Boolean(SECRET_KEY) && sameText(apiKeyOf(req, url), SECRET_KEY);
  if (!header) return `Bearer ${secret ? SERVICE_TOKEN : ANON_TOKEN}`;
  const match = /^Bearer\s+(\S+)$/i.exec(header);
  if (!match) return null;
  const token = match[1];
  if (token.startsWith("sb_")) {
    if (sameText(token, PUBLISHABLE_KEY)) return `Bearer ${ANON_TOKEN}`;
    return secret && sameText(token, SECRET_KEY) ? `Bearer ${SERVICE_TOKEN}` : null;
  }
  if (token.split(".").length === 3) return `Bearer ${token}`;
  return null;
}

const HOP_BY_HOP = new Set(["connection", "keep-alive", "transfer-encoding", "server", "content-length"]);

function forward(req, res, { path, method, headers, body }) {
  return new Promise((resolve) => {
    const upstream = httpRequest(
      { host: HOST, port: REST_PORT, path, method, headers, agent: upstreamAgent },
      (up) => {
        // The answers are small: gathered whole, they go out with their length
        // in one write instead of as chunks and a closing chunk.
        const chunks = [];
        up.on("data", (chunk) => chunks.push(chunk));
        up.on("end", () => {
          const answer = chunks.length === 1 ? chunks[0] : Buffer.concat(chunks);
          const out = corsHeaders(req);
          for (const name in up.headers) {
            if (!HOP_BY_HOP.has(name)) out[name] = up.headers[name];
          }
          const status = up.statusCode ?? 502;
          if (req.method === "HEAD" || status === 204 || status === 304) {
            // No body: the upstream's own length (a HEAD's is the GET's) stands.
            if (up.headers["content-length"] !== undefined) out["content-length"] = up.headers["content-length"];
          } else {
            out["content-length"] = answer.length;
          }
          res.writeHead(status, out);
          res.end(answer);
          resolve();
        });
        up.on("error", () => {
          res.destroy();
          resolve();
        });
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
  const authorization = upstreamAuthorization(req, url);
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
  if (!user.email_confirmed_at) {
    authError(req, res, 400, "email_not_confirmed", "Email not confirmed");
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
  sendJson(req, res, 200, newSession(user), versionHeader(req));
}

const versionHeader = (req) => (req.headers["x-supabase-api-version"] ? { "x-supabase-api-version": AUTH_API_VERSION } : {});

function newSession(user, method = "password") {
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
    amr: [{ method, timestamp: issuedAt }],
    session_id: sessionId,
    is_anonymous: false,
  });
  return {
    access_token: accessToken,
    token_type: "bearer",
    expires_in: ACCESS_TOKEN_SECONDS,
    expires_at: issuedAt + ACCESS_TOKEN_SECONDS,
    refresh_token: newRefreshToken(user),
    user,
  };
}

function newRefreshToken(user) {
  if (refreshTokens.size >= MAX_REFRESH_TOKENS) refreshTokens.delete(refreshTokens.keys().next().value);
  const token = randomBytes(18).toString("base64url");
  refreshTokens.set(token, user);
  return token;
}

// --- sign-up, confirmation, recovery and the signed-in user -----------------

async function readJson(req, res) {
  try {
    const value = JSON.parse((await readBody(req)).toString("utf8") || "{}");
    if (value && typeof value === "object" && !Array.isArray(value)) return value;
  } catch {
    // answered below
  }
  authError(req, res, 400, "bad_json", "Could not parse request body as JSON");
  return null;
}

const EMAIL_FORMAT = /^[^@\s]+@[^@\s]+\.[^@\s]+$/;
const LETTERS = /[A-Za-z]/;
const DIGITS = /[0-9]/;

/** The platform's weak-password answer, or null for a password it takes. */
function weakPassword(password) {
  if (password.length < MIN_PASSWORD) {
    return { message: `Password should be at least ${MIN_PASSWORD} characters.`, reasons: ["length"] };
  }
  if (!LETTERS.test(password) || !DIGITS.test(password)) {
    return {
      message:
        "Password should contain at least one character of each: abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ, 0123456789.",
      reasons: ["characters"],
    };
  }
  return null;
}

function refuseWeakPassword(req, res, weak) {
  const body = req.headers["x-supabase-api-version"]
    ? { code: "weak_password", message: weak.message, weak_password: { reasons: weak.reasons } }
    : { code: 422, error_code: "weak_password", msg: weak.message, weak_password: { reasons: weak.reasons } };
  sendJson(req, res, 422, body, { "x-sb-error-code": "weak_password", ...versionHeader(req) });
}

// When each address was last sent a mail of each kind ("signup:a@b.c").
const lastMailAt = new Map();

/** Seconds until the address may be sent another mail of this kind; 0: now. */
function mailWait(kind, email) {
  const at = lastMailAt.get(`${kind}:${email}`);
  if (at === undefined) return 0;
  return Math.max(0, Math.ceil((at + MAIL_INTERVAL_MS - Date.now()) / 1000));
}

function noteMail(kind, email) {
  if (lastMailAt.size >= MAX_THROTTLED_ADDRESSES) lastMailAt.delete(lastMailAt.keys().next().value);
  lastMailAt.set(`${kind}:${email}`, Date.now());
}

function refuseMailTooSoon(req, res, seconds) {
  authError(req, res, 429, "over_email_send_rate_limit", `For security purposes, you can only request this after ${seconds} seconds.`);
}

// Sign-ups per caller address within five minutes.
const signUps = new Map();

function signUpThrottled(address) {
  const since = Date.now() - SIGN_IN_WINDOW_MS;
  const times = (signUps.get(address) ?? []).filter((t) => t > since);
  if (times.length >= SIGN_UPS_PER_5_MIN) return true;
  if (!times.length && signUps.size >= MAX_THROTTLED_ADDRESSES) signUps.delete(signUps.keys().next().value);
  signUps.set(address, [...times, Date.now()]);
  return false;
}

function isLoopbackPage(url) {
  return (url.protocol === "http:" || url.protocol === "https:") && ["127.0.0.1", "localhost", "[::1]"].includes(url.hostname);
}

/** Where a mail's link returns the browser: an allowed redirect_to, else the site. */
function redirectTarget(requested) {
  if (requested) {
    try {
      const url = new URL(requested);
      if (isLoopbackPage(url) || url.origin === new URL(SITE_URL).origin) return url.toString();
    } catch {
      // falls back to the site
    }
  }
  return SITE_URL;
}

const tokenHash = (token) => createHash("sha256").update(token).digest("hex");

function verifyLink(token, type, redirectTo) {
  const link = new URL(`http://${HOST}:${PORT}/auth/v1/verify`);
  link.searchParams.set("token", token);
  link.searchParams.set("type", type);
  link.searchParams.set("redirect_to", redirectTo);
  return link.toString();
}

function mailTo(kind, to, link) {
  if (!OUTBOX_DIR) throw new Error("NORVIK_OUTBOX_DIR is not set; the stand-in cannot send mail");
  writeMail(OUTBOX_DIR, kind, { to, link });
}

// The answer for an address that already has a confirmed account: a user of
// the same shape that exists nowhere, so that sign-up does not tell which
// addresses have accounts (the platform does the same).
function obfuscatedUser(email) {
  const at = new Date().toISOString();
  return {
    id: randomUUID(), aud: "authenticated", role: "authenticated", email, phone: "",
    confirmation_sent_at: at, app_metadata: { provider: "email", providers: ["email"] }, user_metadata: {},
    identities: [], created_at: at, updated_at: at, is_anonymous: false,
  };
}

async function handleSignUp(req, res, url) {
  if (!checkApiKey(req, res, url)) return;
  if (req.method !== "POST") {
    authError(req, res, 405, "method_not_allowed", "Method not allowed");
    return;
  }
  const input = await readJson(req, res);
  if (!input) return;
  if (!SIGNUP_ENABLED) {
    authError(req, res, 422, "signup_disabled", "Signups not allowed for this instance");
    return;
  }
  const email = typeof input.email === "string" ? input.email.trim().toLowerCase() : "";
  const password = typeof input.password === "string" ? input.password : "";
  if (!email || !EMAIL_FORMAT.test(email) || email.length > 255) {
    authError(req, res, 400, "validation_failed", "Unable to validate email address: invalid format");
    return;
  }
  if (!password) {
    authError(req, res, 400, "validation_failed", "Signup requires a valid password");
    return;
  }
  const weak = weakPassword(password);
  if (weak) {
    refuseWeakPassword(req, res, weak);
    return;
  }
  if (signUpThrottled(req.socket.remoteAddress ?? "")) {
    authError(req, res, 429, "over_request_rate_limit", "Request rate limit reached");
    return;
  }
  const wait = CONFIRMATIONS ? mailWait("signup", email) : 0;
  if (wait > 0) {
    refuseMailTooSoon(req, res, wait);
    return;
  }
  const data = input.data && typeof input.data === "object" && !Array.isArray(input.data) ? input.data : {};
  const token = randomBytes(32).toString("hex");
  const result = await callService("sign_up", {
    p_email: email,
    p_password: password,
    p_data: data,
    p_confirm: CONFIRMATIONS,
    p_token_hash: tokenHash(token),
  });
  if (result.outcome === "exists") {
    sendJson(req, res, 200, obfuscatedUser(email), versionHeader(req));
    return;
  }
  if (!CONFIRMATIONS) {
    sendSession(req, res, result.user);
    return;
  }
  noteMail("signup", email);
  mailTo("confirmation", email, verifyLink(token, "signup", redirectTarget(url.searchParams.get("redirect_to"))));
  sendJson(req, res, 200, result.user, versionHeader(req));
}

async function handleRecover(req, res, url) {
  if (!checkApiKey(req, res, url)) return;
  if (req.method !== "POST") {
    authError(req, res, 405, "method_not_allowed", "Method not allowed");
    return;
  }
  const input = await readJson(req, res);
  if (!input) return;
  const email = typeof input.email === "string" ? input.email.trim().toLowerCase() : "";
  if (!email || !EMAIL_FORMAT.test(email)) {
    authError(req, res, 400, "validation_failed", "Unable to validate email address: invalid format");
    return;
  }
  const wait = mailWait("recovery", email);
  if (wait > 0) {
    refuseMailTooSoon(req, res, wait);
    return;
  }
  // Known or not, the caller hears the same, so the form does not tell
  // which addresses have accounts; only a known one gets a mail.
  noteMail("recovery", email);
  const token = randomBytes(32).toString("hex");
  const user = await callService("start_recovery", { p_email: email, p_token_hash: tokenHash(token) });
  if (user) mailTo("recovery", user.email, verifyLink(token, "recovery", redirectTarget(url.searchParams.get("redirect_to"))));
  sendJson(req, res, 200, {}, versionHeader(req));
}

// The link from a mail: redeems the token and returns the browser to the
// page with the session (or the error) in the address's fragment.
async function handleVerify(req, res, url) {
  if (req.method === "POST") {
    // verifyOtp({ token_hash, type }): the same, answered as JSON.
    if (!checkApiKey(req, res, url)) return;
    const input = await readJson(req, res);
    if (!input) return;
    const type = String(input.type ?? "");
    const user = await callService("redeem_token", {
      p_token_hash: tokenHash(String(input.token_hash ?? "")),
      p_type: type,
      p_lifetime_seconds: LINK_SECONDS,
    });
    if (!user) {
      authError(req, res, 403, "otp_expired", "Email link is invalid or has expired");
      return;
    }
    lastMailAt.delete(`signup:${user.email}`);
    sendJson(req, res, 200, newSession(user, "otp"), versionHeader(req));
    return;
  }
  if (req.method !== "GET") {
    authError(req, res, 405, "method_not_allowed", "Method not allowed");
    return;
  }
  const type = url.searchParams.get("type") ?? "";
  const target = new URL(redirectTarget(url.searchParams.get("redirect_to")));
  const user = ["signup", "recovery", "email"].includes(type)
    ? await callService("redeem_token", {
        p_token_hash: tokenHash(url.searchParams.get("token") ?? ""),
        p_type: type,
        p_lifetime_seconds: LINK_SECONDS,
      })
    : null;
  const fragment = new URLSearchParams();
  if (user) {
    // A confirmed address has no sign-up mail pending any more.
    lastMailAt.delete(`signup:${user.email}`);
    const session = newSession(user, "otp");
    for (const name of ["access_token", "expires_at", "expires_in", "refresh_token", "token_type"]) {
      fragment.set(name, String(session[name]));
    }
    fragment.set("type", type);
  } else {
    fragment.set("error", "access_denied");
    fragment.set("error_code", "otp_expired");
    fragment.set("error_description", "Email link is invalid or has expired");
  }
  target.hash = fragment.toString();
  res.writeHead(303, { ...corsHeaders(req), location: target.toString(), "content-length": 0 });
  res.end();
}

/** The signed-in user's id from a valid access token, or null. */
function bearerUserId(req) {
  const match = /^Bearer\s+(\S+)$/i.exec(req.headers.authorization ?? "");
  const parts = match ? match[1].split(".") : [];
  if (parts.length !== 3) return null;
  const expected = createHmac("sha256", JWT_SECRET).update(`${parts[0]}.${parts[1]}`).digest("base64url");
  if (!sameText(expected, parts[2])) return null;
  try {
    const claims = JSON.parse(Buffer.from(parts[1], "base64url").toString("utf8"));
    if (claims.role !== "authenticated" || typeof claims.sub !== "string" || !(claims.exp > now())) return null;
    return claims.sub;
  } catch {
    return null;
  }
}

async function handleUser(req, res, url) {
  if (!checkApiKey(req, res, url)) return;
  if (req.method !== "GET" && req.method !== "PUT") {
    authError(req, res, 405, "method_not_allowed", "Method not allowed");
    return;
  }
  const id = bearerUserId(req);
  if (!id) {
    authError(req, res, 403, "bad_jwt", "invalid JWT: unable to parse or verify signature, token is expired");
    return;
  }
  if (req.method === "GET") {
    const user = await callService("user_by_id", { p_id: id });
    if (user) sendJson(req, res, 200, user, versionHeader(req));
    else authError(req, res, 403, "user_not_found", "User from sub claim in JWT does not exist");
    return;
  }
  const input = await readJson(req, res);
  if (!input) return;
  if (input.email !== undefined || input.phone !== undefined) {
    // Changing the address is not offered: the account's address is the
    // guardian's identity for invitations.
    authError(req, res, 422, "validation_failed", "Changing the email address is not supported here");
    return;
  }
  if (typeof input.password !== "string") {
    const user = await callService("user_by_id", { p_id: id });
    sendJson(req, res, 200, user, versionHeader(req));
    return;
  }
  const weak = weakPassword(input.password);
  if (weak) {
    refuseWeakPassword(req, res, weak);
    return;
  }
  const result = await callService("update_password", { p_id: id, p_password: input.password });
  if (!result) {
    authError(req, res, 403, "user_not_found", "User from sub claim in JWT does not exist");
  } else if (result.error === "same_password") {
    authError(req, res, 422, "same_password", "New password should be different from the old password.");
  } else {
    sendJson(req, res, 200, result.user, versionHeader(req));
  }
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
    } else if (url.pathname === "/auth/v1/signup") {
      await handleSignUp(req, res, url);
    } else if (url.pathname === "/auth/v1/verify") {
      await handleVerify(req, res, url);
    } else if (url.pathname === "/auth/v1/recover") {
      await handleRecover(req, res, url);
    } else if (url.pathname === "/auth/v1/user") {
      await handleUser(req, res, url);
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
// The broadcast endpoint reads the database's notifications as the API's own
// login role; without its password the endpoint refuses every socket.
const PG_PASSWORD_FILE = process.env.NORVIK_PG_PASSWORD_FILE ?? "";
const stopRealtime = attachRealtime(server, {
  keyAccepted: (key) => sameText(key, PUBLISHABLE_KEY) || (Boolean(SECRET_KEY) && sameText(key, SECRET_KEY)),
  database: PG_PASSWORD_FILE
    ? {
        host: HOST,
        port: Number(process.env.NORVIK_PG_PORT ?? 54322),
        user: "authenticator",
        password: readFileSync(PG_PASSWORD_FILE, "utf8").trim(),
        database: "postgres",
      }
    : null,
});
server.listen(PORT, HOST, () => {
  console.error(`${new Date().toISOString()} gateway listening on http://${HOST}:${PORT}`);
});

const shutdown = () => {
  stopRealtime();
  server.close(() => process.exit(0));
};
process.on("SIGTERM", shutdown);
process.on("SIGINT", shutdown);
