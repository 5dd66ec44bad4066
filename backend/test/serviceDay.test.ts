import { randomUUID } from "node:crypto";
import { describe, expect, it } from "vitest";
import { admin, deviceArgs, newDevice, newGuardian, rpc, serviceDate, signIn, sql, zoneAtLocalHour, type Device } from "./helpers";

// Every date here comes from the service's clock in the zone under test.

/** Waits out the last two minutes of an hour, so a zone chosen by its local hour keeps it during the test. */
async function awayFromHourEnd(): Promise<void> {
  const minute = Number(await sql("select extract(minute from now())::int"));
  if (minute >= 58) await new Promise((ok) => setTimeout(ok, (61 - minute) * 60_000));
}

async function tokenOf(g: { email: string; password: string }): Promise<string> {
  return (await signIn(g.email, g.password)).body.access_token as string;
}

const state = (d: Device, date: string) => rpc("get_client_state", { ...deviceArgs(d), p_target_date: date });

describe("the PC's day", () => {
  it.each([
    ["the first hour of its day", 0, { [-1]: 200, 0: 200, 1: 400 }],
    ["the last hour of its day", 23, { [-1]: 400, 0: 200, 1: 200 }],
    ["midday", 12, { [-1]: 400, 0: 200, 1: 400 }],
  ])("is served only as today in %s, with the day either side near midnight", { timeout: 240_000 }, async (_label, hour, expected) => {
    await awayFromHourEnd();
    const zone = await zoneAtLocalHour(hour);
    const d = await newDevice();
    await admin("set-time-zone", d.pcId, zone);
    const served: Record<number, number> = {};
    for (const offset of [-1, 0, 1]) {
      const date = await serviceDate(zone, offset);
      const res = await state(d, date);
      served[offset] = res.status;
      if (res.status !== 200) expect(res.body.message).toBe("TARGET_DATE_OUT_OF_RANGE");
      const ask = await rpc("client_request_time", {
        ...deviceArgs(d),
        p_request_id: randomUUID(),
        p_request_date: date,
        p_minutes: 15,
        p_message: "",
      });
      // A served day may be asked for (one open request at a time); another may not.
      expect([offset, ask.status === 200 || ask.body.message !== "INVALID_TIME_REQUEST"]).toEqual([offset, res.status === 200]);
    }
    expect({ zone, served }).toEqual({ zone, served: expected });
  });

  it("takes reports for the PC's last seven local days and no other", { timeout: 240_000 }, async () => {
    await awayFromHourEnd();
    const zone = await zoneAtLocalHour(12);
    const d = await newDevice();
    await admin("set-time-zone", d.pcId, zone);
    const outcome: Record<number, string> = {};
    for (const offset of [-7, -6, 0, 1]) {
      const res = await rpc("client_increment_usage_daily", {
        ...deviceArgs(d),
        p_usage_date: await serviceDate(zone, offset),
        p_minutes: 1,
      });
      outcome[offset] = res.status === 204 ? "taken" : res.body.message;
    }
    expect(outcome).toEqual({ [-7]: "USAGE_DATE_OUT_OF_RANGE", [-6]: "taken", 0: "taken", 1: "USAGE_DATE_OUT_OF_RANGE" });
  });
});

describe("the PC's zone", () => {
  async function registered(proposed: string | null) {
    const g = await newGuardian();
    const token = await tokenOf(g);
    const machineId = randomUUID();
    const res = await rpc("register_pc_client", {
      p_registration_code: await admin("create-code", g.email),
      p_pc_name: "Kid PC",
      p_machine_id: machineId,
      p_time_zone: proposed,
    });
    expect(res.body.success).toBe(true);
    const d: Device = { ...g, pcId: res.body.pc_id, machineId };
    return { d, token };
  }
  const pcOf = async (d: Device) => (await rpc("get_client_control_state", deviceArgs(d))).body.pc;

  it("is only proposed by the PC: the guardian's own zone applies until the guardian confirms", async () => {
    const { d, token } = await registered("Pacific/Kiritimati");
    // A guardian without a zone of their own, and an unconfirmed PC: no zone is known.
    expect(await pcOf(d)).toMatchObject({ time_zone: null, time_zone_confirmed: false, proposed_time_zone: "Pacific/Kiritimati" });

    const own = await rpc("guardian_set_own_time_zone", { p_time_zone: "Asia/Seoul", p_only_if_unset: true }, { token });
    expect(own.body).toEqual({ time_zone: "Asia/Seoul" });
    // The browser's zone at a later sign-in does not replace the one set.
    const later = await rpc("guardian_set_own_time_zone", { p_time_zone: "Europe/Berlin", p_only_if_unset: true }, { token });
    expect(later.body).toEqual({ time_zone: "Asia/Seoul" });
    expect(await pcOf(d)).toMatchObject({ time_zone: "Asia/Seoul", time_zone_confirmed: false });
    const days = await rpc("guardian_pc_days", {}, { token });
    expect(days.body).toEqual([
      expect.objectContaining({ pc_id: d.pcId, time_zone: "Asia/Seoul", today: await serviceDate("Asia/Seoul") }),
    ]);

    const confirmed = await rpc("guardian_confirm_time_zone", { p_pc_id: d.pcId }, { token });
    expect(confirmed.body).toMatchObject({ time_zone: "Pacific/Kiritimati", time_zone_confirmed: true });
    expect(await pcOf(d)).toMatchObject({ time_zone: "Pacific/Kiritimati" });

    const changed = await rpc("guardian_set_time_zone", { p_pc_id: d.pcId, p_time_zone: "America/New_York" }, { token });
    expect(changed.body).toMatchObject({ time_zone: "America/New_York", time_zone_confirmed: true });
  });

  it("ignores a name the database does not know: no proposal, the guardian's zone applies", async () => {
    const { d, token } = await registered("Mars/Olympus_Mons");
    await rpc("guardian_set_own_time_zone", { p_time_zone: "Europe/Berlin" }, { token });
    expect(await pcOf(d)).toMatchObject({ time_zone: "Europe/Berlin", proposed_time_zone: null, time_zone_confirmed: false });
    const confirm = await rpc("guardian_confirm_time_zone", { p_pc_id: d.pcId }, { token });
    expect([confirm.status, confirm.body.message]).toEqual([400, "NO_PROPOSED_TIME_ZONE"]);
    const bad = await rpc("guardian_set_own_time_zone", { p_time_zone: "Mars/Olympus_Mons" }, { token });
    expect(bad.body.message).toBe("INVALID_TIME_ZONE");
  });

  it("is not the device's to change by registering again", async () => {
    const { d, token } = await registered("Asia/Seoul");
    await rpc("guardian_confirm_time_zone", { p_pc_id: d.pcId }, { token });
    const again = await rpc("register_pc_client", {
      p_registration_code: await admin("create-code", d.email),
      p_pc_name: "Kid PC",
      p_machine_id: d.machineId,
      p_time_zone: "Pacific/Kiritimati",
    });
    expect(again.body.pc_id).toBe(d.pcId);
    expect(await pcOf(d)).toMatchObject({ time_zone: "Asia/Seoul", proposed_time_zone: "Pacific/Kiritimati" });
  });
});

describe("the console's view of each PC's day", () => {
  it("shows each PC's usage and checklist for its own today", { timeout: 240_000 }, async () => {
    await awayFromHourEnd();
    const g = await newGuardian();
    const token = await tokenOf(g);
    // Two zones an hour apart on either side of midnight: their todays differ.
    const zones = [await zoneAtLocalHour(0), await zoneAtLocalHour(23)];
    const pcs: Device[] = [];
    for (const [i, zone] of zones.entries()) {
      const machineId = randomUUID();
      const res = await rpc("register_pc_client", {
        p_registration_code: await admin("create-code", g.email),
        p_pc_name: `PC ${i}`,
        p_machine_id: machineId,
      });
      const d: Device = { ...g, pcId: res.body.pc_id, machineId };
      await admin("set-time-zone", d.pcId, zone);
      await rpc("client_increment_usage_daily", { ...deviceArgs(d), p_usage_date: await serviceDate(zone), p_minutes: 10 + i });
      pcs.push(d);
    }
    const todays = [await serviceDate(zones[0]!), await serviceDate(zones[1]!)];
    expect(todays[0]).not.toBe(todays[1]);

    const overview = await rpc("guardian_pcs_overview", {}, { token });
    expect(overview.body.map((p: any) => [p.id, p.today, p.usage_date, p.used_minutes])).toEqual([
      [pcs[0]!.pcId, todays[0], todays[0], 10],
      [pcs[1]!.pcId, todays[1], todays[1], 11],
    ]);
    const days = await rpc("guardian_pc_days", {}, { token });
    expect(days.body.map((p: any) => [p.pc_id, p.today])).toEqual([
      [pcs[0]!.pcId, todays[0]],
      [pcs[1]!.pcId, todays[1]],
    ]);
    // A date given, as older consoles send, still counts for every PC.
    const dated = await rpc("guardian_pcs_overview", { p_date: todays[1] }, { token });
    expect(dated.body.map((p: any) => p.usage_date)).toEqual([todays[1], todays[1]]);

    const item = await admin("add-checklist-item", pcs[0]!.pcId, "숙제");
    await rpc("client_complete_checklist", {
      ...deviceArgs(pcs[0]!),
      p_checklist_item_id: item,
      p_target_date: todays[0],
      p_completed: true,
    });
    const list = await rpc("guardian_list_checklist", { p_pc_id: pcs[0]!.pcId }, { token });
    expect(list.body.map((i: any) => [i.id, i.completed])).toEqual([[item, true]]);
  });
});
