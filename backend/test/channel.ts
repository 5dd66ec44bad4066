// A client of the stand-in's broadcast socket, speaking the channel protocol
// by hand so that tests see every message as it is sent.
import WebSocket from "ws";
import { BASE_URL, KEY } from "./helpers";

export interface ChannelMessage {
  topic: string;
  event: string;
  payload: any;
  ref: string | null;
  join_ref?: string | null;
}

export interface ChannelSocket {
  send(message: Partial<ChannelMessage>): void;
  /** The next message (after any already taken) that matches, within `ms`. */
  next(match: (m: ChannelMessage) => boolean, ms?: number): Promise<ChannelMessage>;
  join(topic: string, config?: Record<string, unknown>): Promise<ChannelMessage>;
  close(): void;
}

export const socketUrl = (key = KEY, vsn = "1.0.0") =>
  `${BASE_URL.replace(/^http/, "ws")}/realtime/v1/websocket?apikey=${encodeURIComponent(key)}&vsn=${vsn}`;

/** The HTTP status a refused connection got, or "open". */
export function tryConnect(url: string): Promise<number | "open"> {
  return new Promise((resolve) => {
    const ws = new WebSocket(url);
    ws.on("open", () => {
      ws.close();
      resolve("open");
    });
    ws.on("unexpected-response", (_req, res) => resolve(res.statusCode ?? 0));
    ws.on("error", () => undefined);
  });
}

export async function openChannelSocket(url = socketUrl()): Promise<ChannelSocket> {
  const ws = new WebSocket(url);
  const queue: ChannelMessage[] = [];
  const waiting: Array<() => void> = [];
  ws.on("message", (data) => {
    queue.push(JSON.parse(data.toString()));
    for (const wake of waiting.splice(0)) wake();
  });
  await new Promise<void>((ok, fail) => {
    ws.once("open", () => ok());
    ws.once("error", fail);
  });
  let ref = 0;
  const socket: ChannelSocket = {
    send(message) {
      ws.send(JSON.stringify({ payload: {}, ref: String(++ref), ...message }));
    },
    async next(match, ms = 5_000) {
      const deadline = Date.now() + ms;
      for (;;) {
        const at = queue.findIndex(match);
        if (at >= 0) return queue.splice(0, at + 1)[at]!;
        const left = deadline - Date.now();
        if (left <= 0) throw new Error(`no matching message within ${ms} ms; had ${JSON.stringify(queue)}`);
        await new Promise<void>((wake) => {
          const timer = setTimeout(wake, left);
          waiting.push(() => {
            clearTimeout(timer);
            wake();
          });
        });
      }
    },
    async join(topic, config = { broadcast: { self: false, ack: false }, presence: { key: "" }, private: false }) {
      const joinRef = String(ref + 1);
      socket.send({ topic: `realtime:${topic}`, event: "phx_join", payload: { config }, join_ref: joinRef });
      return socket.next((m) => m.event === "phx_reply" && m.ref === joinRef);
    },
    close: () => ws.close(),
  };
  return socket;
}

export const isBroadcast = (m: ChannelMessage) => m.event === "broadcast";
