// The service's push: a socket joined to this PC's secret topic, on which the
// service says only that something changed. It never carries a decision: a
// message makes the controller poll, and while the socket is down the
// controller polls as often as it did without a push. So a forged message
// costs a poll, and a blocked socket costs nothing but the slower path.
//
// The socket speaks the channel protocol of the service's broadcast endpoint
// (JSON {topic, event, payload, ref, join_ref}): a join of "realtime:<topic>"
// answered by a reply, a heartbeat on topic "phoenix", and "broadcast"
// messages on the joined topic.
import type { ServiceSettings } from "./buildSettings";

/** What the link needs of a socket: it is told of the socket's opening, messages and end. */
export interface PushSocketEvents {
  opened(): void;
  message(data: unknown): void;
  ended(): void;
}

export interface PushSocket {
  send(data: string): void;
  close(): void;
}

export type OpenPushSocket = (url: string, on: PushSocketEvents) => PushSocket;

/** The shape of the page's WebSocket class (and of compatible ones) that the opener uses. */
interface WebSocketLike {
  addEventListener(type: "open" | "close" | "error", listener: () => void): void;
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
  send(data: string): void;
  close(): void;
}

/** Opens sockets of the given WebSocket class; every event after close() is ignored. */
export function webSocketOpener(Socket: new (url: string) => WebSocketLike): OpenPushSocket {
  return (url, on) => {
    const ws = new Socket(url);
    let closed = false;
    const ended = () => {
      if (closed) return;
      closed = true;
      on.ended();
    };
    ws.addEventListener("open", () => {
      if (!closed) on.opened();
    });
    ws.addEventListener("message", (event) => {
      if (!closed) on.message(event.data);
    });
    ws.addEventListener("close", ended);
    ws.addEventListener("error", ended);
    return {
      send: (data) => ws.send(data),
      close() {
        closed = true;
        ws.close();
      },
    };
  };
}

export interface PushHandlers {
  /** The service said this PC's state changed: poll now. */
  changed(): void;
  /** The link became live (joined) or stopped being so. */
  liveChanged(live: boolean): void;
}

export interface PushLink {
  /** Follows this topic from the service's own answer; null (or a malformed one): none. */
  follow(topic: unknown): void;
  close(): void;
}

export const PUSH_HEARTBEAT_MS = 25_000;
const RETRY_FIRST_MS = 1_000;
const RETRY_MOST_MS = 60_000;
const TOPIC = /^device:[0-9a-f]{32,128}$/;
const MAX_MESSAGE = 16 * 1024;

/** The broadcast endpoint beside the service's REST interface. */
export function pushSocketUrl(settings: ServiceSettings): string {
  const base = settings.url.replace(/\/+$/, "").replace(/^http/, "ws");
  return `${base}/realtime/v1/websocket?apikey=${encodeURIComponent(settings.key)}&vsn=1.0.0`;
}

interface Message {
  topic?: unknown;
  event?: unknown;
  payload?: unknown;
  ref?: unknown;
}

function parse(data: unknown): Message | null {
  if (typeof data !== "string" || data.length > MAX_MESSAGE) return null;
  try {
    const value: unknown = JSON.parse(data);
    return typeof value === "object" && value !== null ? value : null;
  } catch {
    return null;
  }
}

const field = (value: unknown, name: string): unknown =>
  typeof value === "object" && value !== null ? (value as Record<string, unknown>)[name] : undefined;

export function createPushLink(url: string, open: OpenPushSocket, handlers: PushHandlers): PushLink {
  let topic: string | null = null;
  let socket: PushSocket | null = null;
  let live = false;
  let ref = 0;
  let joinRef = "";
  let unanswered: string | null = null;
  let heartbeat: ReturnType<typeof setInterval> | undefined;
  let retry: ReturnType<typeof setTimeout> | undefined;
  let retryMs = RETRY_FIRST_MS;
  // Which socket is the current one: events of an older one are ignored.
  let current = 0;

  function setLive(value: boolean): void {
    if (live === value) return;
    live = value;
    handlers.liveChanged(value);
  }

  function send(message: Record<string, unknown>): string {
    const id = String(++ref);
    socket?.send(JSON.stringify({ payload: {}, ...message, ref: id }));
    return id;
  }

  function stopSocket(): void {
    if (heartbeat !== undefined) clearInterval(heartbeat);
    heartbeat = undefined;
    unanswered = null;
    const old = socket;
    socket = null;
    current += 1;
    if (old) {
      try {
        old.close();
      } catch {
        // Closing a socket that never opened may throw; it is dropped either way.
      }
    }
    setLive(false);
  }

  /** The socket failed or went quiet: the controller falls back, and a new one is tried later. */
  function drop(): void {
    stopSocket();
    if (topic === null || retry !== undefined) return;
    // Up to half again at random: after an outage of the service's socket the
    // PCs come back spread out instead of all at once.
    retry = setTimeout(
      () => {
        retry = undefined;
        connect();
      },
      retryMs * (1 + Math.random() / 2),
    );
    retryMs = Math.min(retryMs * 2, RETRY_MOST_MS);
  }

  function onMessage(data: unknown): void {
    const message = parse(data);
    if (!message || topic === null) return;
    const channel = `realtime:${topic}`;
    if (message.topic === "phoenix" && message.event === "phx_reply" && message.ref === unanswered) {
      unanswered = null;
    } else if (message.topic !== channel) {
      return;
    } else if (message.event === "phx_reply" && message.ref === joinRef) {
      if (field(message.payload, "status") !== "ok") {
        drop();
        return;
      }
      retryMs = RETRY_FIRST_MS;
      setLive(true);
    } else if (message.event === "phx_error" || message.event === "phx_close") {
      drop();
    } else if (live && message.event === "broadcast" && field(message.payload, "event") === "changed") {
      handlers.changed();
    }
  }

  function connect(): void {
    if (topic === null) return;
    const channel = `realtime:${topic}`;
    const mine = ++current;
    const ours = (work: () => void) => () => {
      if (mine === current) work();
    };
    try {
      socket = open(url, {
        opened: ours(() => {
          joinRef = send({
            topic: channel,
            event: "phx_join",
            payload: { config: { broadcast: { ack: false, self: false }, presence: { key: "" }, private: false } },
          });
          heartbeat = setInterval(() => {
            // The last heartbeat went unanswered, or the join never was: the
            // socket is of no use, whatever it says.
            if (unanswered !== null || !live) drop();
            else unanswered = send({ topic: "phoenix", event: "heartbeat" });
          }, PUSH_HEARTBEAT_MS);
        }),
        message: (data) => {
          if (mine === current) onMessage(data);
        },
        ended: ours(drop),
      });
    } catch {
      drop();
    }
  }

  function follow(value: unknown): void {
    const next = typeof value === "string" && TOPIC.test(value) ? value : null;
    if (next === topic) return;
    topic = next;
    if (retry !== undefined) clearTimeout(retry);
    retry = undefined;
    retryMs = RETRY_FIRST_MS;
    stopSocket();
    connect();
  }

  return { follow, close: () => follow(null) };
}
