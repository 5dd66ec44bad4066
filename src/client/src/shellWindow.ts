// The window shell's own window functions (minimise, toggle maximise, close,
// start dragging) for the title bar. They travel over the same channel as the
// host commands but are not among them: the page posts {"id", "window"} with a
// text id, which the command bridge's number ids never clash with, and the
// shell answers like a command call.
import type { HostWindow } from "./host";

/** The four functions, as the title bar takes them. */
export interface ShellWindowFunctions {
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  startDragging(): Promise<void>;
}

type WindowFunction = "minimize" | "toggle_maximize" | "close" | "start_dragging";
type Pending = { resolve: () => void; reject: (reason: Error) => void };

function parse(data: unknown): unknown {
  if (typeof data !== "string") return data;
  try {
    return JSON.parse(data) as unknown;
  } catch {
    return null;
  }
}

/** The shell's window functions, or null outside a window shell (preview). */
export function createShellWindow(win: HostWindow): ShellWindowFunctions | null {
  const webview = win.chrome?.webview;
  const webkit = win.webkit?.messageHandlers?.norvik;
  const post = webview ?? webkit;
  if (!post || typeof post.postMessage !== "function") return null;

  const pending = new Map<string, Pending>();
  let next = 1;
  const deliver = (raw: unknown) => {
    const message = parse(raw) as { id?: unknown; ok?: unknown; error?: unknown } | null;
    if (typeof message !== "object" || message === null || typeof message.id !== "string") return;
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    if (message.ok === true) call.resolve();
    else call.reject(new Error(typeof message.error === "string" ? message.error : "window function failed"));
  };
  if (webview) webview.addEventListener("message", (event) => deliver(event.data));
  else win.addEventListener("norvik-host", (event) => deliver((event as CustomEvent<unknown>).detail));

  const run = (name: WindowFunction) => () =>
    new Promise<void>((resolve, reject) => {
      const id = `window-${next++}`;
      pending.set(id, { resolve, reject });
      try {
        post.postMessage(JSON.stringify({ id, window: name }));
      } catch (error) {
        pending.delete(id);
        reject(error instanceof Error ? error : new Error(String(error)));
      }
    });
  return {
    minimize: run("minimize"),
    toggleMaximize: run("toggle_maximize"),
    close: run("close"),
    startDragging: run("start_dragging"),
  };
}
