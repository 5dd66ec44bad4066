import { request as httpRequest } from "node:http";
import { describe, expect, it } from "vitest";
import { BASE_URL, KEY, deviceArgs, newDevice, newGuardian, signIn, sql, rpc } from "./helpers";

const attempt = (d: { pcId: string; machineId: string }) => rpc("client_begin_exit_attempt", deviceArgs(d as any));

function signInFrom(address: string, email: string, password: string): Promise<{ status: number; body: any }> {
  const url = new URL(`${BASE_URL}/auth/v1/token?grant_type=password`);
  const body = JSON.stringify({ email, password });
  return new Promise((ok, fail) => {
    const req = httpRequest(
      {
        host: url.hostname,
        port: url.port,
        path: `${url.pathname}${url.search}`,
        method: "POST",
        localAddress: address,
        agent: false,
        headers: { apikey: KEY, "Content-Type": "application/json", "X-Supabase-Api-Version": "2024-01-01" },
      },
      (res) => {
        const chunks: Buffer[] = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () => ok({ status: res.statusCode ?? 0, body: JSON.parse(Buffer.concat(chunks).toString("utf8")) }));
      },
    );
    req.on("error", fail);
    req.end(body);
  });
}

describe("exit attempts", () => {
  it("allow five a minute per PC, then say how long to wait", async () => {
    const [d, other] = [await newDevice(), await newDevice()];
    const answers = [];
    for (let i = 0; i < 7; i++) answers.push((await attempt(d)).body);
    expect(answers.map((a) => a.allowed)).toEqual([true, true, true, true, true, false, false]);
    expect(answers[5]).toMatchObject({ message: "TOO_MANY_ATTEMPTS" });
    expect(answers[5].retry_after_seconds).toBeGreaterThan(0);
    expect(answers[5].retry_after_seconds).toBeLessThanOrEqual(60);
    expect((await attempt(other)).body.allowed).toBe(true);
  });

  it("allow twenty an hour per PC", async () => {
    const d = await newDevice();
    await sql(
      `insert into norvik.exit_attempts (pc_id, attempted_at) select :'pc', now() - make_interval(mins => 2 + i) from generate_series(1, 19) i`,
      { pc: d.pcId },
    );
    expect((await attempt(d)).body.allowed).toBe(true);
    const refused = (await attempt(d)).body;
    expect(refused.allowed).toBe(false);
    // The oldest of the twenty leaves the hour in about 40 minutes.
    expect(refused.retry_after_seconds).toBeGreaterThan(35 * 60);
    expect(refused.retry_after_seconds).toBeLessThan(40 * 60);
  });

  it("count every one of many parallel attempts", async () => {
    const d = await newDevice();
    const answers = await Promise.all(Array.from({ length: 12 }, () => attempt(d)));
    expect(answers.filter((a) => a.body.allowed)).toHaveLength(5);
  });

  it("are refused to a caller without the PC's machine id", async () => {
    const d = await newDevice();
    const res = await attempt({ pcId: d.pcId, machineId: "guess" });
    expect([res.status, res.body.message]).toEqual([400, "PC_NOT_AUTHORIZED"]);
  });
});

describe("sign-in attempts at the gateway", () => {
  it("are throttled per address after 30 failures in five minutes, even with the right password", { timeout: 120_000 }, async () => {
    const g = await newGuardian();
    const address = "127.0.3.1";
    const statuses = [];
    // Unknown addresses fail as wrong passwords do, without the password hash's cost.
    for (let i = 0; i < 31; i++) statuses.push((await signInFrom(address, `nobody-${i}@example.com`, "wrong-password")).status);
    expect(statuses.slice(0, 30)).toEqual(Array(30).fill(400));
    expect(statuses[30]).toBe(429);
    const right = await signInFrom(address, g.email, g.password);
    expect([right.status, right.body.code]).toEqual([429, "over_request_rate_limit"]);
    // Another address is not held up.
    expect((await signIn(g.email, g.password)).status).toBe(200);
  });
});
