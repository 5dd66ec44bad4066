import { randomUUID } from "node:crypto";
import { request as httpRequest } from "node:http";
import { describe, expect, it } from "vitest";
import { BASE_URL, KEY, admin, deviceArgs, newDevice, newGuardian, rpc, rpcFrom, sql } from "./helpers";

const wrong = (address: string) =>
  rpcFrom(address, "register_pc_client", { p_registration_code: "PC-WRNG-WRNG-WRNG", p_pc_name: "PC", p_machine_id: randomUUID() });
const failuresOf = async (address: string) =>
  Number(await sql("select count(*) from norvik.registration_failures where address = :'a'", { a: address }));

describe("registration codes", () => {
  it("carry 60 bits, shown as PC-XXXX-XXXX-XXXX, all different", async () => {
    const codes = await sql("select string_agg(norvik.display_registration_code(norvik.new_registration_code()), ',') from generate_series(1, 2000)");
    const list = codes.split(",");
    for (const code of list) expect(code).toMatch(/^PC-[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}$/);
    expect(new Set(list).size).toBe(list.length);
    // Every symbol of the 32 turns up in every position: no position is fixed.
    for (const position of [3, 8, 13, 16]) expect(new Set(list.map((c) => c[position])).size).toBe(32);
  });

  it("of the earlier eight-character form still pair until they expire", async () => {
    const g = await newGuardian();
    const make = (code: string, expires: string) =>
      sql(`insert into norvik.registration_codes (code, guardian_id, expires_at) values (:'code', :'g', now() + :'e'::interval)`, {
        code,
        g: g.guardianId,
        e: expires,
      });
    const live = `A${randomUUID().replace(/[^0-9]/g, "").slice(0, 7).replace(/[01]/g, "2")}`;
    const gone = `B${randomUUID().replace(/[^0-9]/g, "").slice(0, 7).replace(/[01]/g, "2")}`;
    await make(live, "1 hour");
    await make(gone, "-1 second");
    const shown = (c: string) => `PC-${c.slice(0, 4)}-${c.slice(4)}`;
    const ok = await rpc("register_pc_client", { p_registration_code: shown(live), p_pc_name: "PC", p_machine_id: randomUUID() });
    expect(ok.body).toMatchObject({ success: true, guardian_id: g.guardianId });
    const expired = await rpc("register_pc_client", { p_registration_code: shown(gone), p_pc_name: "PC", p_machine_id: randomUUID() });
    expect(expired.body.message).toBe("EXPIRED_CODE");
  });
});

describe("registration attempts", () => {
  it("stop each flooding address after ten failures and never a guardian's right code elsewhere", { timeout: 180_000 }, async () => {
    // 30 addresses, 12 wrong codes each, sent side by side.
    const addresses = Array.from({ length: 30 }, (_, i) => `127.0.1.${i + 1}`);
    const answers = await Promise.all(
      addresses.map(async (a) => {
        const out: string[] = [];
        for (let i = 0; i < 12; i++) out.push((await wrong(a)).body.message);
        return out;
      }),
    );
    for (const out of answers) expect(out).toEqual([...Array(10).fill("INVALID_CODE"), "TOO_MANY_ATTEMPTS", "TOO_MANY_ATTEMPTS"]);

    const g = await newGuardian();
    const code = await admin("create-code", g.email);
    const res = await rpcFrom("127.0.0.1", "register_pc_client", { p_registration_code: code, p_pc_name: "PC", p_machine_id: randomUUID() });
    expect(res.body).toMatchObject({ success: true, message: "REGISTERED" });
  });

  it("count every one of many parallel attempts from one address", async () => {
    const address = "127.0.2.1";
    const answers = await Promise.all(Array.from({ length: 60 }, () => wrong(address)));
    const messages = answers.map((r) => r.body.message);
    expect(messages.filter((m) => m === "INVALID_CODE")).toHaveLength(10);
    expect(messages.filter((m) => m === "TOO_MANY_ATTEMPTS")).toHaveLength(50);
    expect(await failuresOf(address)).toBe(10);
  });

  it.each([
    ["203.0.113.7", "203.0.113.7"],
    ["2001:db8:1:2::abcd", "2001:db8:1:2::/64"],
    ["2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"],
    ["2001:db8:1:3::1", "2001:db8:1:3::/64"],
    ["::ffff:203.0.113.7", "::ffff:203.0.113.7"],
    ["not an address", "not an address"],
    ["", "unknown"],
  ])("count %s as %s", async (address, key) => {
    expect(await sql("select norvik.address_key(:'a')", { a: address })).toBe(key);
  });

  it("are limited per IPv6 /64, not per address in it", async () => {
    await sql(`insert into norvik.registration_failures (address) select '2001:db8:7:7::/64' from generate_series(1, 10)`);
    const refused = (a: string) => sql("select norvik.registration_refused(norvik.address_key(:'a'))", { a });
    expect(await refused("2001:db8:7:7::1234")).toBe("t");
    expect(await refused("2001:db8:7:7:ffff::1")).toBe("t");
    expect(await refused("2001:db8:7:8::1")).toBe("f");
  });
});

describe("machine ids", () => {
  it("longer than 200 characters are refused without looking further", async () => {
    const d = await newDevice();
    const long = await rpc("get_client_control_state", { ...deviceArgs(d), p_machine_id: d.machineId.padEnd(201, "x") });
    expect([long.status, long.body.message]).toEqual([400, "PC_NOT_AUTHORIZED"]);
    const reg = await rpc("register_pc_client", {
      p_registration_code: await admin("create-code", d.email),
      p_pc_name: "PC",
      p_machine_id: "m".repeat(201),
    });
    expect(reg.body).toMatchObject({ success: false, message: "기기 식별값이 올바르지 않습니다." });
  });

  it("of a megabyte do not reach the database at all", async () => {
    const body = JSON.stringify({ p_pc_id: randomUUID(), p_machine_id: "m".repeat(1024 * 1024) });
    const status = await new Promise<number>((ok, fail) => {
      const url = new URL(`${BASE_URL}/rest/v1/rpc/get_client_control_state`);
      const req = httpRequest(
        { host: url.hostname, port: url.port, path: url.pathname, method: "POST", headers: { apikey: KEY, "Content-Type": "application/json" } },
        (res) => {
          res.resume();
          ok(res.statusCode ?? 0);
        },
      );
      req.on("error", (e) => ((e as NodeJS.ErrnoException).code === "EPIPE" || (e as NodeJS.ErrnoException).code === "ECONNRESET" ? ok(413) : fail(e)));
      req.end(body);
    });
    expect(status).toBe(413);
  });
});
