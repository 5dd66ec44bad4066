// The stand-in's broadcast endpoint, as the hosted one speaks it to a client:
// a WebSocket at /realtime/v1/websocket?apikey=...&vsn=1.0.0 carrying the
// channel protocol's JSON messages {topic, event, payload, ref, join_ref}.
// A client joins "realtime:<topic>" (public channels only: the stand-in has
// no policies for private ones), keeps the socket with a heartbeat on topic
// "phoenix", and receives what realtime.send in the database sends to that
// topic (a NOTIFY on "norvik_realtime", which this module LISTENs to).
import pg from "pg";
import { WebSocketServer } from "ws";

const PATH = "/realtime/v1/websocket";
const CHANNEL = "norvik_realtime";
// A client message is a join, a leave or a heartbeat: a few hundred bytes.
const MAX_MESSAGE = 16 * 1024;
const MAX_TOPICS_PER_SOCKET = 100;
const MAX_TOPIC = 255;
// A socket that sends nothing (not even a heartbeat) for this long is closed,
// as the hosted endpoint does.
const SILENCE_MS = Number(process.env.NORVIK_REALTIME_SILENCE_MS ?? 60_000);
const MAX_SOCKETS = Number(process.env.NORVIK_REALTIME_MAX_SOCKETS ?? 20_000);

const log = (...args) => console.error(new Date().toISOString(), "realtime:", ...args);

/**
 * Serves the endpoint on `server`'s upgrade requests. `keyAccepted(key)` says
 * whether an apikey may connect. Returns a function that stops it.
 */
export function attachRealtime(server, { keyAccepted, database }) {
  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_MESSAGE, perMessageDeflate: false });
  /** topic -> sockets joined to it, with the join's ref */
  const subscribers = new Map();
  const listener = database ? listen(database, deliver) : null;

  function deliver(text) {
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    if (message.private !== false || typeof message.topic !== "string") return;
    const joined = subscribers.get(message.topic);
    if (!joined) return;
    for (const [socket, joinRef] of joined) {
      socket.send(
        JSON.stringify({
          topic: `realtime:${message.topic}`,
          event: "broadcast",
          payload: { type: "broadcast", event: message.event, payload: message.payload ?? {} },
          ref: null,
          join_ref: joinRef,
        }),
      );
    }
  }

  function leave(socket, topic) {
    const joined = subscribers.get(topic);
    if (!joined) return;
    joined.delete(socket);
    if (joined.size === 0) subscribers.delete(topic);
  }

  function onMessage(socket, topics, data) {
    let message;
    try {
      message = JSON.parse(data.toString("utf8"));
    } catch {
      socket.close(1003, "not JSON");
      return;
    }
    if (!message || typeof message !== "object" || typeof message.topic !== "string" || typeof message.event !== "string") {
      socket.close(1003, "not a channel message");
      return;
    }
    const { topic, event, ref = null } = message;
    const joinRef = message.join_ref ?? ref;
    const reply = (status, response = {}) =>
      socket.send(JSON.stringify({ topic, event: "phx_reply", payload: { status, response }, ref, join_ref: joinRef }));
    if (topic === "phoenix" && event === "heartbeat") {
      reply("ok");
      return;
    }
    if (!topic.startsWith("realtime:") || topic.length > "realtime:".length + MAX_TOPIC) {
      reply("error", { reason: "unknown topic" });
      return;
    }
    const name = topic.slice("realtime:".length);
    if (event === "phx_join") {
      const config = message.payload?.config ?? {};
      if (config.private === true) {
        reply("error", { reason: "Unauthorized: private channels are not offered here" });
      } else if (!topics.has(name) && topics.size >= MAX_TOPICS_PER_SOCKET) {
        reply("error", { reason: "too many channels" });
      } else {
        topics.add(name);
        if (!subscribers.has(name)) subscribers.set(name, new Map());
        subscribers.get(name).set(socket, joinRef);
        reply("ok", { postgres_changes: [] });
      }
    } else if (event === "phx_leave") {
      topics.delete(name);
      leave(socket, name);
      reply("ok");
    } else {
      // Broadcasts from clients are not relayed: only the service speaks here.
      reply("error", { reason: "not offered" });
    }
  }

  wss.on("connection", (socket) => {
    const topics = new Set();
    let silence;
    const heard = () => {
      clearTimeout(silence);
      silence = setTimeout(() => socket.terminate(), SILENCE_MS);
    };
    heard();
    socket.on("message", (data) => {
      heard();
      onMessage(socket, topics, data);
    });
    socket.on("close", () => {
      clearTimeout(silence);
      for (const name of topics) leave(socket, name);
    });
    socket.on("error", () => socket.terminate());
  });

  server.on("upgrade", (req, netSocket, head) => {
    const refuse = (status, text) => {
      netSocket.end(`HTTP/1.1 ${status} ${text}\r\nconnection: close\r\ncontent-length: 0\r\n\r\n`);
    };
    let url;
    try {
      url = new URL(req.url ?? "/", "http://127.0.0.1");
    } catch {
      refuse(400, "Bad Request");
      return;
    }
    if (url.pathname !== PATH) return refuse(404, "Not Found");
    if (!keyAccepted(url.searchParams.get("apikey") ?? req.headers.apikey ?? "")) return refuse(401, "Unauthorized");
    if (url.searchParams.get("vsn") !== "1.0.0") return refuse(400, "Bad Request");
    if (!listener || wss.clients.size >= MAX_SOCKETS) return refuse(503, "Service Unavailable");
    wss.handleUpgrade(req, netSocket, head, (socket) => wss.emit("connection", socket, req));
  });

  return () => {
    for (const socket of wss.clients) socket.terminate();
    wss.close();
    listener?.stop();
  };
}

/** LISTENs on the database's channel, connecting again after a loss. */
function listen(database, onText) {
  let client = null;
  let stopped = false;
  let retryMs = 500;
  async function connect() {
    if (stopped) return;
    const current = new pg.Client({ ...database, application_name: "norvik-realtime" });
    client = current;
    let failed = false;
    const fail = (error) => {
      if (failed) return;
      failed = true;
      log("database connection lost:", error.message);
      current.end().catch(() => undefined);
      setTimeout(connect, retryMs);
      retryMs = Math.min(retryMs * 2, 30_000);
    };
    current.on("notification", (n) => {
      if (n.channel === CHANNEL && typeof n.payload === "string") onText(n.payload);
    });
    current.on("error", fail);
    try {
      await current.connect();
      await current.query(`listen ${CHANNEL}`);
      retryMs = 500;
    } catch (error) {
      fail(error);
    }
  }
  void connect();
  return {
    stop() {
      stopped = true;
      client?.end().catch(() => undefined);
    },
  };
}
