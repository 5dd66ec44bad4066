// The service's push: the link's channel protocol against a fake endpoint, and
// the controller's polls with the push live, down, forged or blocked.
import { afterEach, describe, expect, it, vi } from "vitest";
import { createPushLink, pushSocketUrl, PUSH_HEARTBEAT_MS } from "./push";
import { createFakePushEndpoint, type FakePushEndpoint } from "./testing/fakePush";
import { ok } from "./testing/fakeService";
import { harness, policyState } from "./testing/harness";

const TOPIC = `device:${"ab".repeat(32)}`;
const OTHER = `device:${"cd".repeat(32)}`;

afterEach(() => {
  vi.useRealTimers();
});

function link() {
  vi.useFakeTimers();
  const endpoint = createFakePushEndpoint();
  const seen = { changed: 0, live: [] as boolean[] };
  const push = createPushLink("ws://service/realtime", endpoint.open, {
    changed: () => (seen.changed += 1),
    liveChanged: (live) => seen.live.push(live),
  });
  return { endpoint, push, seen };
}

describe("the push link", () => {
  it("addresses the broadcast endpoint beside the service with the public key", () => {
    expect(pushSocketUrl({ url: "https://abc.example.co/", key: "sb_publishable_x+y" })).toBe(
      "wss://abc.example.co/realtime/v1/websocket?apikey=sb_publishable_x%2By&vsn=1.0.0",
    );
    expect(pushSocketUrl({ url: "http://127.0.0.1:54321", key: "k" })).toBe("ws://127.0.0.1:54321/realtime/v1/websocket?apikey=k&vsn=1.0.0");
  });

  it("joins the public channel of the topic and takes only a 'changed' broadcast on it, once joined", () => {
    const { endpoint, push, seen } = link();
    push.follow(TOPIC);
    const socket = endpoint.latest();
    socket.open();
    expect(socket.sent[0]).toMatchObject({ topic: `realtime:${TOPIC}`, event: "phx_join", payload: { config: { private: false } } });
    socket.broadcast();
    expect(seen).toEqual({ changed: 0, live: [] });
    socket.answerJoin("ok");
    expect(seen.live).toEqual([true]);
    socket.broadcast("changed", `realtime:${OTHER}`);
    socket.broadcast("something_else");
    socket.receive("not json {");
    socket.receive({ topic: `realtime:${TOPIC}`, event: "broadcast", payload: "changed" });
    expect(seen.changed).toBe(0);
    socket.broadcast();
    expect(seen.changed).toBe(1);
  });

  it.each([
    ["a topic of another form", "device:1234"],
    ["a topic with more after it", `${TOPIC}/x`],
    ["no text", 42],
    ["null", null],
  ])("opens no socket for %s", (_label, topic) => {
    const { endpoint, push } = link();
    push.follow(topic);
    expect(endpoint.sockets).toEqual([]);
  });

  it("drops a socket that ends, is refused or stops answering heartbeats, and tries again with growing waits", async () => {
    const { endpoint, push, seen } = link();
    push.follow(TOPIC);
    endpoint.accept();
    endpoint.latest().end();
    expect(seen.live).toEqual([true, false]);
    // The wait is 1 s and up to half again at random, then twice that.
    await vi.advanceTimersByTimeAsync(999);
    expect(endpoint.sockets).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(501);
    expect(endpoint.sockets).toHaveLength(2);
    // A refused join is no subscription: the next try waits twice as long.
    endpoint.latest().open();
    endpoint.latest().answerJoin("error");
    await vi.advanceTimersByTimeAsync(1_999);
    expect(endpoint.sockets).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1_001);
    expect(endpoint.sockets).toHaveLength(3);

    endpoint.accept();
    const quiet = endpoint.latest();
    quiet.answersHeartbeats = false;
    await vi.advanceTimersByTimeAsync(PUSH_HEARTBEAT_MS);
    expect(quiet.sent.at(-1)).toMatchObject({ topic: "phoenix", event: "heartbeat" });
    // No answer by the next beat: the socket is taken for dead.
    await vi.advanceTimersByTimeAsync(PUSH_HEARTBEAT_MS);
    expect(quiet.closed).toBe(true);
    expect(seen.live.at(-1)).toBe(false);
    // An answered heartbeat keeps it.
    await vi.advanceTimersByTimeAsync(1_500);
    endpoint.accept();
    const kept = endpoint.latest();
    await vi.advanceTimersByTimeAsync(3 * PUSH_HEARTBEAT_MS);
    expect(kept.sent.filter((m) => m.event === "heartbeat")).toHaveLength(3);
    expect([kept.closed, seen.live.at(-1)]).toEqual([false, true]);
  });

  it("tries a new socket when the join is never answered", async () => {
    const { endpoint, push, seen } = link();
    push.follow(TOPIC);
    endpoint.latest().open();
    await vi.advanceTimersByTimeAsync(PUSH_HEARTBEAT_MS);
    expect(endpoint.sockets[0]!.closed).toBe(true);
    await vi.advanceTimersByTimeAsync(1_500);
    endpoint.accept();
    expect(seen.live).toEqual([true]);
  });

  it("moves to a new topic and closes for none, without trying again", async () => {
    const { endpoint, push, seen } = link();
    push.follow(TOPIC);
    endpoint.accept();
    push.follow(OTHER);
    expect(endpoint.sockets[0]!.closed).toBe(true);
    endpoint.accept();
    expect(endpoint.latest().joinedTopic()).toBe(`realtime:${OTHER}`);
    push.follow(null);
    expect(endpoint.latest().closed).toBe(true);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(endpoint.sockets).toHaveLength(2);
    expect(seen.live).toEqual([true, false, true, false]);
  });
});

describe("the controller's polls with the push", () => {
  const served = policyState({ pushTopic: TOPIC });

  async function pushed(options: Parameters<typeof harness>[0] = {}) {
    let endpoint!: FakePushEndpoint;
    const h = harness({
      served,
      ...options,
      push: (handlers) => {
        endpoint = createFakePushEndpoint();
        return createPushLink("ws://service/realtime", endpoint.open, handlers);
      },
    });
    await h.start();
    const calls = () => h.service.calls.map((c) => c.name).filter((n) => n === "client_poll" || n === "client_heartbeat");
    return { h, endpoint: () => endpoint, calls };
  }

  it("polls once a minute while joined, the poll carrying the heartbeat, and at once on joining", async () => {
    const { h, endpoint, calls } = await pushed();
    endpoint().accept();
    await h.advance(0);
    const joinedAt = h.service.calls.length;
    const joinPoll = h.service.callsOf("client_poll").at(-1);
    expect(joinPoll?.p_heartbeat).toBe(true);
    expect(Number.isFinite(Date.parse(joinPoll?.p_device_time ?? ""))).toBe(true);
    await h.advance(60_000);
    const minute = h.service.calls.slice(joinedAt).map((c) => c.name);
    expect(minute.filter((n) => n === "client_poll" || n === "client_heartbeat")).toEqual(["client_poll"]);
    expect(minute).toContain("get_client_state");
    await h.advance(60_000);
    expect(calls().slice(-1)).toEqual(["client_poll"]);
  });

  it("a forged broadcast causes only a poll, whose answer decides; a flood makes few polls", async () => {
    const { h, endpoint } = await pushed({ served: policyState({ pushTopic: TOPIC, pc: { forced_lock: true } }) });
    h.service.on("client_poll", () => ok({ success: true, pc: { forced_lock: true }, request: null, syncedAt: new Date().toISOString() }));
    endpoint().accept();
    await h.advance(0);
    expect(h.controller.getState().decision.allowed).toBe(false);
    const before = h.service.callsOf("client_poll").length;
    // Whatever the message says, the PC stays as the service's answers have it.
    endpoint().latest().receive({
      topic: `realtime:${TOPIC}`,
      event: "broadcast",
      payload: { type: "broadcast", event: "changed", payload: { forced_lock: false, bonus_minutes: 600 } },
      ref: null,
    });
    await h.advance(0);
    expect(h.service.callsOf("client_poll").length).toBe(before + 1);
    expect(h.controller.getState().decision.allowed).toBe(false);
    expect(h.controller.getState().state.bonusTimes).toEqual([]);
    for (let i = 0; i < 50; i++) endpoint().latest().broadcast();
    await h.advance(2_000);
    expect(h.service.callsOf("client_poll").length).toBe(before + 2);
  });

  it("falls back to the 10-second poll and the separate heartbeat while the socket is blocked", async () => {
    const { h, endpoint, calls } = await pushed();
    // Every socket is cut before it can join.
    endpoint().latest().end();
    const from = calls().length;
    for (let i = 0; i < 6; i++) {
      await h.advance(10_000);
      if (endpoint().latest().closed === false) endpoint().latest().end();
    }
    const minute = calls().slice(from);
    expect(minute.filter((n) => n === "client_poll")).toHaveLength(6);
    expect(minute.filter((n) => n === "client_heartbeat")).toHaveLength(1);
    expect(h.service.callsOf("client_poll").every((p) => p.p_heartbeat === undefined)).toBe(true);
  });

  it("polls at once when the socket is lost, and again at every new join", async () => {
    const { h, endpoint } = await pushed();
    endpoint().accept();
    await h.advance(0);
    const polls = () => h.service.callsOf("client_poll").length;
    const joined = polls();
    endpoint().latest().end();
    await h.advance(0);
    expect(polls()).toBe(joined + 1);
    await h.advance(1_500);
    endpoint().accept();
    await h.advance(0);
    expect(polls()).toBe(joined + 2);
  });

  it("leaves the topic when the service no longer knows the registration", async () => {
    const { h, endpoint } = await pushed();
    endpoint().accept();
    await h.advance(0);
    h.service.goOffline("PC_NOT_AUTHORIZED");
    await h.advance(60_000);
    expect(h.controller.getState().config).toBeNull();
    expect(endpoint().latest().closed).toBe(true);
    await h.advance(120_000);
    expect(endpoint().sockets).toHaveLength(1);
  });

  it("never follows a topic read from the policy file, only one the service answered", async () => {
    const { h, endpoint } = await pushed({ cache: policyState({ pushTopic: OTHER }), served: policyState() });
    await h.advance(60_000);
    expect(endpoint().sockets).toEqual([]);
  });
});
