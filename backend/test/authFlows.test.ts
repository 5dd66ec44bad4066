// The stand-in's sign-up, confirmation, recovery and user endpoints, with the
// hosted auth server's answers, and the mails they leave in the outbox.
import { randomUUID } from "node:crypto";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { BASE_URL, KEY, STATE_DIR, signIn } from "./helpers";

const OUTBOX = join(STATE_DIR, "outbox");
const CONSOLE = "http://127.0.0.1:9/";

interface Mail {
  kind: string;
  to: string;
  subject: string;
  link: string;
  text: string;
}

function mailsTo(address: string): Mail[] {
  let names: string[] = [];
  try {
    names = readdirSync(OUTBOX).filter((n) => n.endsWith(".json")).sort();
  } catch {
    return [];
  }
  return names.map((n) => JSON.parse(readFileSync(join(OUTBOX, n), "utf8")) as Mail).filter((m) => m.to === address);
}

async function auth(method: string, path: string, body?: unknown, token?: string) {
  const res = await fetch(`${BASE_URL}/auth/v1${path}`, {
    method,
    redirect: "manual",
    headers: {
      apikey: KEY,
      Authorization: `Bearer ${token ?? KEY}`,
      "Content-Type": "application/json",
      "X-Supabase-Api-Version": "2024-01-01",
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : null, headers: res.headers };
}

const newAddress = () => `parent-${randomUUID().slice(0, 8)}@example.com`;
const PASSWORD = "first-password-1";
const signUp = (email: string, password = PASSWORD) =>
  auth("POST", `/signup?redirect_to=${encodeURIComponent(CONSOLE)}`, { email, password, data: {} });

/** Follows a mail's link as a browser would and reads the fragment it lands on. */
async function openLink(link: string): Promise<{ landing: URL; fragment: URLSearchParams }> {
  const res = await fetch(link, { redirect: "manual" });
  expect(res.status).toBe(303);
  const landing = new URL(res.headers.get("location") ?? "");
  return { landing, fragment: new URLSearchParams(landing.hash.slice(1)) };
}

describe("sign-up with confirmation by mail", () => {
  it("makes an unconfirmed user without a session, mails the link, and refuses password sign-in until confirmed", async () => {
    const email = newAddress();
    const res = await signUp(email.toUpperCase());
    expect(res.status).toBe(200);
    expect(res.body).toMatchObject({ email, email_confirmed_at: null, confirmation_sent_at: expect.any(String) });
    expect(res.body.access_token).toBeUndefined();

    const refused = await signIn(email, PASSWORD);
    expect(refused.status).toBe(400);
    expect(refused.body).toEqual({ code: "email_not_confirmed", message: "Email not confirmed" });
    // A wrong password still hears only that the credentials are wrong.
    expect((await signIn(email, "other-password-2")).body.code).toBe("invalid_credentials");

    const [mail] = mailsTo(email);
    expect(mail).toMatchObject({ kind: "confirmation", subject: "Norvik 가입을 확인해 주세요" });
    expect(mail!.text).toContain(mail!.link);
    const { landing, fragment } = await openLink(mail!.link);
    expect(landing.origin + landing.pathname).toBe(CONSOLE);
    expect(fragment.get("type")).toBe("signup");
    expect(fragment.get("token_type")).toBe("bearer");
    const me = await auth("GET", "/user", undefined, fragment.get("access_token")!);
    expect(me.body).toMatchObject({ email, email_confirmed_at: expect.any(String) });
    expect((await signIn(email, PASSWORD)).status).toBe(200);

    // The link is good once.
    const again = await openLink(mail!.link);
    expect(Object.fromEntries(again.fragment)).toMatchObject({ error: "access_denied", error_code: "otp_expired" });
  });

  it("answers a second sign-up for a confirmed address like a new one, without a mail or a change of password", async () => {
    const email = newAddress();
    await signUp(email);
    await openLink(mailsTo(email)[0]!.link);
    const res = await auth("POST", "/signup", { email, password: "taken-over-password-9" });
    expect(res.status).toBe(200);
    expect(res.body).toMatchObject({ email, identities: [] });
    expect(mailsTo(email)).toHaveLength(1);
    expect((await signIn(email, "taken-over-password-9")).status).toBe(400);
    expect((await signIn(email, PASSWORD)).status).toBe(200);
  });

  it.each([
    ["a short password", "short1", 422, "weak_password"],
    ["a password without digits", "onlyletters-here", 422, "weak_password"],
    ["no e-mail address", "", 400, "validation_failed"],
  ])("refuses %s", async (_label, password, status, code) => {
    const email = password === "" ? "not-an-address" : newAddress();
    const res = await auth("POST", "/signup", { email, password: password || PASSWORD });
    expect(res.status).toBe(status);
    expect(res.body.code).toBe(code);
    if (code === "weak_password") expect(res.body.weak_password.reasons.length).toBeGreaterThan(0);
    expect(mailsTo(email)).toHaveLength(0);
  });

  it("sends one mail of a kind per address a minute", async () => {
    const email = newAddress();
    expect((await signUp(email)).status).toBe(200);
    const again = await signUp(email);
    expect(again.status).toBe(429);
    expect(again.body.code).toBe("over_email_send_rate_limit");
    expect(mailsTo(email)).toHaveLength(1);
    // Another address is not held back.
    expect((await signUp(newAddress())).status).toBe(200);
  });
});

describe("password recovery", () => {
  it("mails a link that signs in once, and the session sets a new password", async () => {
    const email = newAddress();
    await signUp(email);
    await openLink(mailsTo(email)[0]!.link);

    const asked = await auth("POST", `/recover?redirect_to=${encodeURIComponent(CONSOLE)}`, { email });
    expect(asked).toMatchObject({ status: 200, body: {} });
    const mail = mailsTo(email).find((m) => m.kind === "recovery");
    expect(mail?.subject).toBe("Norvik 비밀번호 재설정");
    const { fragment } = await openLink(mail!.link);
    expect(fragment.get("type")).toBe("recovery");
    const token = fragment.get("access_token")!;

    expect((await auth("PUT", "/user", { password: PASSWORD }, token)).body.code).toBe("same_password");
    expect((await auth("PUT", "/user", { password: "short" }, token)).body.code).toBe("weak_password");
    const changed = await auth("PUT", "/user", { password: "second-password-2" }, token);
    expect(changed.status).toBe(200);
    expect(changed.body.email).toBe(email);
    expect((await signIn(email, PASSWORD)).status).toBe(400);
    expect((await signIn(email, "second-password-2")).status).toBe(200);
    expect((await openLink(mail!.link)).fragment.get("error_code")).toBe("otp_expired");
  });

  it("answers an unknown address the same and mails nobody", async () => {
    const email = newAddress();
    expect(await auth("POST", "/recover", { email })).toMatchObject({ status: 200, body: {} });
    expect(mailsTo(email)).toHaveLength(0);
  });

  it("refuses the user endpoints without a valid session", async () => {
    for (const token of [undefined, "not.a.token", KEY]) {
      const res = await auth("PUT", "/user", { password: "any-password-3" }, token);
      expect(res.status).toBe(403);
    }
  });

  it("sends a link only back to a loopback page or the site, never elsewhere", async () => {
    const email = newAddress();
    await auth("POST", `/signup?redirect_to=${encodeURIComponent("https://evil.example/steal")}`, { email, password: PASSWORD });
    const { landing } = await openLink(mailsTo(email)[0]!.link);
    expect(landing.hostname).not.toBe("evil.example");
  });
});
