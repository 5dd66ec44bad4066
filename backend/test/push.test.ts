// The push to a PC: a bare "changed" on the PC's secret topic whenever the
// guardian changes what its poll answers, nothing for other writes, a topic no
// one else learns, and the poll standing in for the heartbeat.
import { randomUUID } from "node:crypto";
import { afterEach, describe, expect, it } from "vitest";
import { isBroadcast, openChannelSocket, type ChannelSocket } from "./channel";
import { admin, deviceArgs, newDevice, rpc, serviceDate, serviceInstant, signIn, sql, today, type Device } from "./helpers";

const topicOf = async (d: Device) => {
  const res = await rpc("get_client_state", { ...deviceArgs(d), p_target_date: null });
  expect(res.status).toBe(200);
  return res.body.pushTopic as string | null;
};
const tokenFor = async (d: Device) => (await signIn(d.email, d.password)).body.access_token as string;
const marker = (topic: string) =>
  sql(`select realtime.send('{}'::jsonb, 'marker', :'topic', false)`, { topic });
const events = async (d: Device) => JSON.parse(await admin("events", d.pcId, "1000")) as any[];
const gaps = async (d: Device) => (await events(d)).filter((e) => e.event_type === "SERVICE_SAW_GAP");
const seenAgo = (d: Device, minutes: number) =>
  sql(`update norvik.pcs set last_seen_at = now() - make_interval(mins => :'m'::int) where id = :'pc'`, {
    pc: d.pcId,
    m: String(minutes),
  });
const lastSeen = (d: Device) => sql(`select last_seen_at from norvik.pcs where id = :'pc'`, { pc: d.pcId });

describe("the push to a PC", () => {
  const open: ChannelSocket[] = [];
  afterEach(() => open.splice(0).forEach((s) => s.close()));
  async function listening(d: Device) {
    const topic = await topicOf(d);
    expect(topic).toMatch(/^device:[0-9a-f]{64}$/);
    const socket = await openChannelSocket();
    open.push(socket);
    expect((await socket.join(topic!)).payload.status).toBe("ok");
    return { topic: topic!, socket };
  }

  it("sends a bare 'changed' for each change the PC's poll or state answers", async () => {
    const d = await newDevice();
    const token = await tokenFor(d);
    const { topic, socket } = await listening(d);
    const guardian = (fn: string, args: Record<string, unknown>) => rpc(fn, { p_pc_id: d.pcId, ...args }, { token });
    const requestId = randomUUID();
    const changes: Array<[string, () => Promise<unknown>]> = [
      ["forced lock on", () => guardian("guardian_set_forced_lock", { p_forced_lock: true })],
      ["lock until", () => guardian("guardian_set_forced_lock_until", { p_until: serviceInstant(-30).toISOString() })],
      ["forced lock off", () => guardian("guardian_set_forced_lock", { p_forced_lock: false })],
      ["bonus minutes", () => guardian("guardian_add_bonus_minutes", { p_bonus_date: today(), p_bonus_minutes: 15 })],
      ["rename", () => guardian("guardian_rename_pc", { p_name: "공부방 PC" })],
      [
        "time request answered",
        async () => {
          const asked = await rpc("client_request_time", {
            ...deviceArgs(d),
            p_request_id: requestId,
            p_request_date: await serviceDate("UTC"),
            p_minutes: 30,
            p_message: "",
          });
          expect(asked.status).toBe(200);
          return rpc("guardian_answer_time_request", { p_request_id: requestId, p_grant: false }, { token });
        },
      ],
    ];
    for (const [label, change] of changes) {
      const res = (await change()) as { status: number };
      expect([label, res.status]).toEqual([label, 200]);
      const message = await socket.next(isBroadcast);
      expect([label, message]).toEqual([
        label,
        expect.objectContaining({ topic: `realtime:${topic}`, payload: { type: "broadcast", event: "changed", payload: {} } }),
      ]);
    }
  });

  it("sends nothing for writes the PC need not hear of", async () => {
    const d = await newDevice();
    const token = await tokenFor(d);
    const { topic, socket } = await listening(d);
    await rpc("client_heartbeat", deviceArgs(d));
    await rpc("client_poll", { ...deviceArgs(d), p_heartbeat: true });
    await rpc("client_increment_usage_daily", { ...deviceArgs(d), p_usage_date: today(), p_minutes: 1, p_request_id: randomUUID() });
    await rpc("client_log_policy_event", { ...deviceArgs(d), p_event_type: "CLOCK_CHANGED", p_message: "", p_metadata: {} });
    // A lock set to what it already is changes nothing.
    await rpc("guardian_set_forced_lock", { p_pc_id: d.pcId, p_forced_lock: false }, { token });
    await marker(topic);
    expect((await socket.next(isBroadcast)).payload.event).toBe("marker");
  });

  it("keeps the topic from other PCs, other families and every API role", async () => {
    const [d, stranger] = [await newDevice(), await newDevice()];
    const topic = await topicOf(d);
    expect(await topicOf(d)).toBe(topic);
    expect(await topicOf(stranger)).not.toBe(topic);
    const secret = topic!.slice("device:".length);

    const asStranger = await rpc("get_client_state", { p_pc_id: d.pcId, p_machine_id: stranger.machineId, p_target_date: null });
    expect(asStranger.body?.message).toBe("PC_NOT_AUTHORIZED");
    const strangerToken = await tokenFor(stranger);
    for (const [fn, args] of [
      ["guardian_list_pcs", {}],
      ["guardian_pcs_overview", {}],
      ["guardian_release_pc", { p_pc_id: d.pcId }],
    ] as const) {
      expect(JSON.stringify((await rpc(fn, args, { token: strangerToken })).body)).not.toContain(secret);
    }
    // Not even the PC's own guardian is told it.
    const ownToken = await tokenFor(d);
    expect(JSON.stringify((await rpc("guardian_list_pcs", {}, { token: ownToken })).body)).not.toContain(secret);
    for (const role of ["anon", "authenticated", "service_role"]) {
      await expect(sql(`set role ${role}; select token from norvik.pc_push_topics`)).rejects.toThrow(/permission denied/);
    }
  });

  it("makes a new topic when the PC is released, and the old one hears nothing more", async () => {
    const d = await newDevice();
    const token = await tokenFor(d);
    const { topic: old, socket } = await listening(d);
    expect((await rpc("guardian_release_pc", { p_pc_id: d.pcId }, { token })).status).toBe(200);
    const fresh = await topicOf(d);
    expect(fresh).toMatch(/^device:[0-9a-f]{64}$/);
    expect(fresh).not.toBe(old);
    await rpc("guardian_set_forced_lock", { p_pc_id: d.pcId, p_forced_lock: true }, { token });
    await marker(old);
    expect((await socket.next(isBroadcast)).payload.event).toBe("marker");
  });

  it("never fails the guardian's write: without the broadcast there is no topic, and a failing send is only logged", async () => {
    const d = await newDevice();
    const token = await tokenFor(d);
    await topicOf(d);
    const lock = async (on: boolean) => {
      expect((await rpc("guardian_set_forced_lock", { p_pc_id: d.pcId, p_forced_lock: on }, { token })).status).toBe(200);
      expect((await rpc("client_poll", deviceArgs(d))).body.pc.forced_lock).toBe(on);
    };
    const aside = "alter function realtime.send(jsonb, text, text, boolean) rename to send_kept";
    const back = "alter function realtime.send_kept(jsonb, text, text, boolean) rename to send";
    await sql(aside);
    try {
      expect(await topicOf(d)).toBeNull();
      await lock(true);
      await sql(`create function realtime.send(jsonb, text, text, boolean default true) returns void language plpgsql
                 as $$ begin raise exception 'broadcast down'; end $$`);
      await lock(false);
    } finally {
      await sql(`drop function if exists realtime.send(jsonb, text, text, boolean); ${back}`);
    }
  });
});

describe("the poll as the heartbeat", () => {
  it("records a gap and the PC's contact when asked to, as the heartbeat does", async () => {
    const d = await newDevice();
    await seenAgo(d, 10);
    const before = await lastSeen(d);
    // Without the flag (older clients) the poll leaves the heartbeat's record alone.
    const plain = await rpc("client_poll", deviceArgs(d));
    expect(plain.body).toMatchObject({ success: true, request: null });
    expect(await lastSeen(d)).toBe(before);
    expect(await gaps(d)).toEqual([]);

    const polled = await rpc("client_poll", { ...deviceArgs(d), p_heartbeat: true, p_device_time: new Date().toISOString() });
    expect(polled.body).toMatchObject({ success: true, request: null });
    await rpc("client_poll", { ...deviceArgs(d), p_heartbeat: true });
    const seen = await gaps(d);
    expect(seen).toHaveLength(1);
    expect(seen[0]).toMatchObject({ source: "service" });
    expect(seen[0].metadata.seconds).toBeGreaterThanOrEqual(600);
    expect(await lastSeen(d)).not.toBe(before);
  });

  it("still serves the older heartbeat, with the same gap record", async () => {
    const d = await newDevice();
    await seenAgo(d, 10);
    expect((await rpc("client_heartbeat", deviceArgs(d))).status).toBe(204);
    expect((await gaps(d)).map((e) => e.metadata.seconds >= 600)).toEqual([true]);
  });
});
