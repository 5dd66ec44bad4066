// The stand-in's broadcast socket speaks the hosted endpoint's channel
// protocol, delivers what the database sends to a topic to that topic's
// sockets only, and lets in only holders of the project's keys.
import { randomUUID } from "node:crypto";
import { afterEach, describe, expect, it } from "vitest";
import { isBroadcast, openChannelSocket, socketUrl, tryConnect, type ChannelSocket } from "./channel";
import { sql } from "./helpers";

const send = (topic: string, event: string, isPrivate = false) =>
  sql(`select realtime.send('{"n": 1}'::jsonb, :'event', :'topic', :'private'::boolean)`, {
    topic,
    event,
    private: String(isPrivate),
  });

describe("the broadcast socket", () => {
  const open: ChannelSocket[] = [];
  afterEach(() => open.splice(0).forEach((s) => s.close()));
  const socket = async () => {
    const s = await openChannelSocket();
    open.push(s);
    return s;
  };

  it("joins, answers heartbeats and delivers a send to that topic's sockets only", async () => {
    const [a, b] = [await socket(), await socket()];
    const [mine, other] = [`test:${randomUUID()}`, `test:${randomUUID()}`];
    const joined = await a.join(mine);
    expect(joined).toMatchObject({ topic: `realtime:${mine}`, payload: { status: "ok" } });
    await b.join(other);

    a.send({ topic: "phoenix", event: "heartbeat", ref: "hb-1" });
    expect(await a.next((m) => m.ref === "hb-1")).toMatchObject({
      topic: "phoenix",
      event: "phx_reply",
      payload: { status: "ok" },
    });

    await send(mine, "changed");
    // A private message is for private channels, which the stand-in has none of.
    await send(other, "secret", true);
    await send(other, "marker");
    expect(await a.next(isBroadcast)).toEqual({
      topic: `realtime:${mine}`,
      event: "broadcast",
      payload: { type: "broadcast", event: "changed", payload: { n: 1 } },
      ref: null,
      join_ref: joined.ref,
    });
    // b's first broadcast is its own topic's marker: neither a's message nor the private one reached it.
    expect((await b.next(isBroadcast)).payload.event).toBe("marker");
  });

  it("stops delivering a topic after the socket leaves it", async () => {
    const a = await socket();
    const [left, kept] = [`test:${randomUUID()}`, `test:${randomUUID()}`];
    await a.join(left);
    await a.join(kept);
    a.send({ topic: `realtime:${left}`, event: "phx_leave", ref: "leave" });
    expect((await a.next((m) => m.ref === "leave")).payload.status).toBe("ok");
    await send(left, "after-leave");
    await send(kept, "marker");
    expect((await a.next(isBroadcast)).payload.event).toBe("marker");
  });

  it("refuses private channels and does not relay a client's own broadcasts", async () => {
    const [a, b] = [await socket(), await socket()];
    const topic = `test:${randomUUID()}`;
    expect((await a.join(topic, { private: true })).payload.status).toBe("error");
    await b.join(topic);
    await a.join(topic);
    a.send({ topic: `realtime:${topic}`, event: "broadcast", payload: { type: "broadcast", event: "changed", payload: {} }, ref: "forged" });
    expect((await a.next((m) => m.ref === "forged")).payload.status).toBe("error");
    await send(topic, "marker");
    expect((await b.next(isBroadcast)).payload.event).toBe("marker");
  });

  it.each([
    ["a wrong key", socketUrl("sb_publishable_NotTheProjectsKeyAtAll_0000000"), 401],
    ["no key", socketUrl(""), 401],
    ["another protocol version", socketUrl(undefined, "2.0.0"), 400],
  ])("refuses a connection with %s", async (_label, url, status) => {
    expect(await tryConnect(url)).toBe(status);
  });
});
