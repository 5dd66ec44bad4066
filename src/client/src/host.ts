// The page's side of the native host bridge.
//
// page -> host: one JSON text {"id": n, "cmd": name, "args": {...}} posted to
//   window.webkit.messageHandlers.norvik (WebKitGTK) or window.chrome.webview
//   (WebView2).
// host -> page: {"id": n, "ok": true, "value": v} / {"id": n, "ok": false,
//   "error": "one line"} for answers, {"event": name, "payload": null} for
//   events; WebView2 delivers them as "message" events on chrome.webview,
//   WebKitGTK as "norvik-host" CustomEvents on window (detail = the object).
// Without either bridge the page runs in preview mode against the browser.
import { randomUuid } from "./uuid";

export type HostEvent = "request-exit-auth" | "request-sync";
export type HostArgs = Record<string, unknown>;
export type Unlisten = () => void;

export interface Host {
  /** Resolves with the command's value or rejects with the host's one-line error text. */
  invoke<T = unknown>(command: string, args?: HostArgs): Promise<T>;
  listen(event: HostEvent, handler: (payload: null) => void): Unlisten;
}

interface PostTarget {
  postMessage(text: string): void;
}

interface WebView2 extends PostTarget {
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
}

/** The parts of `window` the adapter touches; tests pass a stand-in. */
export interface HostWindow {
  webkit?: { messageHandlers?: { norvik?: PostTarget } };
  chrome?: { webview?: WebView2 };
  addEventListener(type: string, listener: (event: Event) => void): void;
  localStorage?: Storage;
  document?: { title: string };
  location?: { href: string; hostname: string };
}

type Pending = { resolve: (value: unknown) => void; reject: (reason: Error) => void };

/** The host's failure, carrying its one line of text as the message. */
export class HostError extends Error {
  override name = "HostError";
}

function parseIncoming(data: unknown): unknown {
  if (typeof data !== "string") return data;
  try {
    return JSON.parse(data) as unknown;
  } catch {
    return null;
  }
}

function createBridgeHost(post: PostTarget, subscribe: (deliver: (message: unknown) => void) => void): Host {
  const pending = new Map<number, Pending>();
  const handlers = new Map<HostEvent, Set<(payload: null) => void>>();
  let nextId = 1;

  subscribe((raw) => {
    const message = parseIncoming(raw);
    if (typeof message !== "object" || message === null) return;
    const m = message as { id?: unknown; ok?: unknown; value?: unknown; error?: unknown; event?: unknown };
    if (typeof m.event === "string") {
      for (const handler of handlers.get(m.event as HostEvent) ?? []) handler(null);
      return;
    }
    if (typeof m.id !== "number") return;
    const call = pending.get(m.id);
    if (!call) return;
    pending.delete(m.id);
    if (m.ok === true) call.resolve(m.value ?? null);
    else call.reject(new HostError(typeof m.error === "string" ? m.error : String(m.error)));
  });

  return {
    invoke<T>(command: string, args: HostArgs = {}): Promise<T> {
      const id = nextId++;
      return new Promise<T>((resolve, reject) => {
        pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
        try {
          post.postMessage(JSON.stringify({ id, cmd: command, args }));
        } catch (error) {
          pending.delete(id);
          reject(new HostError(error instanceof Error ? error.message : String(error)));
        }
      });
    },
    listen(event, handler) {
      const set = handlers.get(event) ?? new Set();
      handlers.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    },
  };
}

const PREVIEW_PREFIX = "norvik:";
const PREVIEW_MACHINE_ID = "norvik:machine-id";

function previewMachineId(storage: Storage | undefined): string {
  const stored = storage?.getItem(PREVIEW_MACHINE_ID);
  if (stored) return stored;
  const made = randomUuid();
  storage?.setItem(PREVIEW_MACHINE_ID, made);
  return made;
}

function previewInvoke(win: HostWindow, command: string, args: HostArgs): unknown {
  const storage = win.localStorage;
  switch (command) {
    case "read_app_json": {
      const text = storage?.getItem(PREVIEW_PREFIX + String(args.file));
      return text == null ? null : (JSON.parse(text) as unknown);
    }
    case "write_app_json":
      storage?.setItem(PREVIEW_PREFIX + String(args.file), JSON.stringify(args.value ?? null));
      return null;
    case "append_app_log":
      console.info("[Norvik]", args.message, args.metadata ?? {});
      return null;
    case "get_machine_id":
      return previewMachineId(storage);
    case "get_active_window":
      return {
        processName: "browser-dev",
        windowTitle: win.document?.title ?? null,
        url: win.location?.href ?? null,
        domain: win.location?.hostname ?? null,
      };
    case "system_logout":
      console.info("[Norvik] Logout requested.");
      return null;
    case "system_shutdown":
      console.info("[Norvik] Shutdown requested.");
      return null;
    default:
      return null;
  }
}

function createPreviewHost(win: HostWindow): Host {
  return {
    async invoke<T>(command: string, args: HostArgs = {}): Promise<T> {
      try {
        return previewInvoke(win, command, args) as T;
      } catch (error) {
        throw new HostError(error instanceof Error ? error.message : String(error));
      }
    },
    listen: () => () => undefined,
  };
}

export function createHost(win: HostWindow): Host {
  const webview = win.chrome?.webview;
  if (webview && typeof webview.postMessage === "function") {
    return createBridgeHost(webview, (deliver) => webview.addEventListener("message", (event) => deliver(event.data)));
  }
  const webkit = win.webkit?.messageHandlers?.norvik;
  if (webkit && typeof webkit.postMessage === "function") {
    return createBridgeHost(webkit, (deliver) =>
      win.addEventListener("norvik-host", (event) => deliver((event as CustomEvent<unknown>).detail)),
    );
  }
  return createPreviewHost(win);
}

let pageHost: Host | undefined;

/** The host of this page, chosen once on first use. */
export function getHost(): Host {
  pageHost ??= createHost(window as unknown as HostWindow);
  return pageHost;
}

export function invoke<T = unknown>(command: string, args?: HostArgs): Promise<T> {
  return getHost().invoke<T>(command, args);
}

export function listen(event: HostEvent, handler: (payload: null) => void): Unlisten {
  return getHost().listen(event, handler);
}
