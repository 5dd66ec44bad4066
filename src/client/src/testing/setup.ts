// The service library builds its realtime client eagerly and refuses to do so
// without a WebSocket class. Web views have one; Node 20 does not, and nothing
// here opens a socket, so a class that refuses to connect is enough.
if (typeof globalThis.WebSocket === "undefined") {
  class NoWebSocket {
    static readonly CONNECTING = 0;
    static readonly OPEN = 1;
    static readonly CLOSING = 2;
    static readonly CLOSED = 3;
    constructor() {
      throw new Error("WebSocket is not available in tests");
    }
  }
  (globalThis as { WebSocket?: unknown }).WebSocket = NoWebSocket;
}
