import { describe, expect, it } from "vitest";
import type { HostWindow } from "./host";
import { createShellWindow } from "./shellWindow";

// A WebView2-like window: what the page posts, and a way to answer it.
function webviewWindow() {
  const posted: unknown[] = [];
  const listeners: ((event: { data: unknown }) => void)[] = [];
  const win: HostWindow = {
    chrome: {
      webview: {
        postMessage: (text: string) => posted.push(JSON.parse(text)),
        addEventListener: (_type, listener) => listeners.push(listener),
      },
    },
    addEventListener: () => undefined,
  };
  const answer = (data: unknown) => listeners.forEach((listener) => listener({ data }));
  return { win, posted, answer };
}

describe("createShellWindow", () => {
  it("is missing outside a window shell", () => {
    expect(createShellWindow({ addEventListener: () => undefined })).toBeNull();
  });

  it("posts each function as the shell's own message and settles with the shell's answer", async () => {
    const { win, posted, answer } = webviewWindow();
    const shell = createShellWindow(win)!;
    const minimised = shell.minimize();
    const maximised = shell.toggleMaximize();
    expect(posted).toEqual([
      { id: "window-1", window: "minimize" },
      { id: "window-2", window: "toggle_maximize" },
    ]);
    answer({ id: 1, ok: true, value: null }); // a command's answer: not ours
    answer({ id: "window-2", ok: false, error: "Window functions are disabled while Norvik is locked." });
    answer(JSON.stringify({ id: "window-1", ok: true, value: null }));
    await expect(minimised).resolves.toBeUndefined();
    await expect(maximised).rejects.toThrow("Window functions are disabled while Norvik is locked.");
  });

  it("names close and dragging as the shell knows them", () => {
    const { win, posted } = webviewWindow();
    const shell = createShellWindow(win)!;
    void shell.close();
    void shell.startDragging();
    expect(posted).toEqual([
      { id: "window-1", window: "close" },
      { id: "window-2", window: "start_dragging" },
    ]);
  });
});
