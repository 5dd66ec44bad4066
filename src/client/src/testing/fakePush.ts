// Sockets the push link opens, under the test's hand: each records what the
// link sent and lets the test open it, answer, broadcast or end it.
import type { OpenPushSocket, PushSocketEvents } from "../push";

/** A message as the link sent it. */
export interface SentMessage {
  topic?: string;
  event?: string;
  ref?: string;
  payload?: unknown;
}

export interface FakePushSocket {
  url: string;
  sent: SentMessage[];
  closed: boolean;
  /** Whether the endpoint answers the link's heartbeats (it does unless told otherwise). */
  answersHeartbeats: boolean;
  open(): void;
  /** A message as the endpoint would send it. */
  receive(message: unknown): void;
  end(): void;
  /** Answers the link's join as the endpoint does ("ok" or "error"). */
  answerJoin(status?: string): void;
  /** A broadcast on the joined topic (or another). */
  broadcast(event?: string, topic?: string): void;
  joinedTopic(): string | undefined;
}

export interface FakePushEndpoint {
  open: OpenPushSocket;
  sockets: FakePushSocket[];
  latest(): FakePushSocket;
  /** Opens the latest socket and answers its join with "ok". */
  accept(): void;
}

export function createFakePushEndpoint(): FakePushEndpoint {
  const sockets: FakePushSocket[] = [];
  const open: OpenPushSocket = (url: string, on: PushSocketEvents) => {
    const socket: FakePushSocket = {
      url,
      sent: [],
      closed: false,
      answersHeartbeats: true,
      open: () => on.opened(),
      receive: (message) => on.message(typeof message === "string" ? message : JSON.stringify(message)),
      end() {
        socket.closed = true;
        on.ended();
      },
      answerJoin(status = "ok") {
        const join = socket.sent.find((m) => m.event === "phx_join");
        socket.receive({ topic: join?.topic, event: "phx_reply", payload: { status, response: {} }, ref: join?.ref, join_ref: join?.ref });
      },
      broadcast(event = "changed", topic = socket.joinedTopic()) {
        socket.receive({ topic, event: "broadcast", payload: { type: "broadcast", event, payload: {} }, ref: null });
      },
      joinedTopic: () => socket.sent.find((m) => m.event === "phx_join")?.topic,
    };
    sockets.push(socket);
    return {
      send(data: string) {
        const message = JSON.parse(data) as SentMessage;
        socket.sent.push(message);
        if (message.topic === "phoenix" && message.event === "heartbeat" && socket.answersHeartbeats) {
          queueMicrotask(() =>
            socket.receive({ topic: "phoenix", event: "phx_reply", payload: { status: "ok", response: {} }, ref: message.ref }),
          );
        }
      },
      close() {
        socket.closed = true;
      },
    };
  };
  const endpoint: FakePushEndpoint = {
    open,
    sockets,
    latest() {
      const socket = sockets.at(-1);
      if (!socket) throw new Error("no socket was opened");
      return socket;
    },
    accept() {
      endpoint.latest().open();
      endpoint.latest().answerJoin("ok");
    },
  };
  return endpoint;
}
