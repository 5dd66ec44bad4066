import { randomUUID } from "node:crypto";
import { describe, expect, it } from "vitest";
import { admin, newGuardian, rpc, sql } from "./helpers";

const register = (code: string, machineId = randomUUID(), name = "Kid PC") =>
  rpc("register_pc_client", { p_registration_code: code, p_pc_name: name, p_machine_id: machineId });

describe("register_pc_client", () => {
  it("pairs a PC with the guardian who made the code, once", async () => {
    const g = await newGuardian();
    const code = await admin("create-code", g.email);
    expect(code).toMatch(/^PC-[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}$/);

    // The client trims and upper-cases; the service does the same for safety.
    const first = await register(`  ${code.toLowerCase()} `);
    expect(first.status).toBe(200);
    expect(first.body).toEqual({
      success: true,
      pc_id: expect.stringMatching(/^[0-9a-f-]{36}$/),
      guardian_id: g.guardianId,
      message: expect.any(String),
    });
    const pcs = JSON.parse(await admin("list-pcs", g.email));
    expect(pcs.map((p: any) => [p.id, p.name])).toEqual([[first.body.pc_id, "Kid PC"]]);

    const again = await register(code);
    expect(again.body).toEqual({ success: false, pc_id: null, guardian_id: null, message: "ALREADY_REGISTERED" });
  });

  it.each([
    ["an unknown code", async () => "ZZZZ2222", "INVALID_CODE"],
    ["an empty code", async () => "", "INVALID_CODE"],
    [
      "an expired code",
      async () => {
        const g = await newGuardian();
        const code = await admin("create-code", g.email);
        await sql(`update norvik.registration_codes set expires_at = now() - interval '1 second' where code = :'code'`, {
          code: code.replace(/^PC-|-/g, ""),
        });
        return code;
      },
      "EXPIRED_CODE",
    ],
  ])("refuses %s", async (_label, makeCode, message) => {
    const res = await register(await makeCode());
    expect(res.status).toBe(200);
    expect(res.body).toEqual({ success: false, pc_id: null, guardian_id: null, message });
  });

  it("gives the same PC back when its machine is paired again by the same guardian", async () => {
    const g = await newGuardian();
    const machineId = randomUUID();
    const first = await register(await admin("create-code", g.email), machineId, "Old name");
    const second = await register(await admin("create-code", g.email), machineId, "New name");
    expect(second.body.success).toBe(true);
    expect(second.body.pc_id).toBe(first.body.pc_id);
    const pcs = JSON.parse(await admin("list-pcs", g.email));
    expect(pcs.map((p: any) => p.name)).toEqual(["New name"]);
  });

  it("lets only one of many racing registrations use a code", async () => {
    const g = await newGuardian();
    const code = await admin("create-code", g.email);
    const results = await Promise.all(Array.from({ length: 8 }, () => register(code)));
    const messages = results.map((r) => r.body.message).sort();
    expect(results.filter((r) => r.body.success)).toHaveLength(1);
    expect(messages.filter((m) => m === "ALREADY_REGISTERED")).toHaveLength(7);
    expect(JSON.parse(await admin("list-pcs", g.email))).toHaveLength(1);
  });

  it.each([
    ["a blank PC name", { p_pc_name: "   " }],
    ["an empty machine id", { p_machine_id: "" }],
    ["a missing machine id", { p_machine_id: null }],
  ])("answers %s with a message and leaves the code unused", async (_label, override) => {
    const g = await newGuardian();
    const code = await admin("create-code", g.email);
    const res = await rpc("register_pc_client", {
      p_registration_code: code,
      p_pc_name: "Kid PC",
      p_machine_id: randomUUID(),
      ...override,
    });
    expect(res.status).toBe(200);
    expect(res.body.success).toBe(false);
    expect(res.body.message).toMatch(/\S/);
    expect((await register(code)).body.success).toBe(true);
  });

  it("keeps only a hash of the machine id", async () => {
    const g = await newGuardian();
    const machineId = `machine-${randomUUID()}`;
    await register(await admin("create-code", g.email), machineId);
    const stored = await sql(
      `select count(*) from norvik.pcs p where p.guardian_id = :'g' and p.machine_id_hash = sha256(convert_to(:'m', 'UTF8'))`,
      { g: g.guardianId, m: machineId },
    );
    expect(stored).toBe("1");
    const leaked = await sql(`select count(*) from norvik.pcs p where position(:'m' in p::text) > 0`, { m: machineId });
    expect(leaked).toBe("0");
  });
});
