import { afterEach, describe, expect, it, vi } from "vitest";
import { createHost, type HostWindow } from "./host";

type Posted = { id: number; cmd: string; args: Record<string, unknown> };

function memoryStorage(): Storage {
  const items = new Map<string, string>();
  return {
    get length() {
      return items.size;
    },
    clear: () => items.clear(),
    getItem: (key) => items.get(key) ?? null,
    key: (index) => [...items.keys()][index] ?? null,
    removeItem: (key) => void items.delete(key),
    setItem: (key, value) => void items.set(key, String(value)),
  };
}

/** A page window with one of the two bridges; `answer` plays the host's side. */
function bridgedWindow(kind: "webview2" | "webkitgtk") {
  const win = new EventTarget() as EventTarget & HostWindow;
  const posted: Posted[] = [];
  const webview = new EventTarget() as EventTarget & { postMessage(text: string): void };
  const post = (text: string) => void posted.push(JSON.parse(text) as Posted);
  if (kind === "webview2") {
    webview.postMessage = post;
    win.chrome = { webview: webview as never };
  } else {
    win.webkit = { messageHandlers: { norvik: { postMessage: post } } };
  }
  const deliver = (message: unknown) => {
    if (kind === "webview2") webview.dispatchEvent(Object.assign(new Event("message"), { data: message }));
    else win.dispatchEvent(new CustomEvent("norvik-host", { detail: message }));
  };
  return { win, posted, deliver };
}

describe.each(["webview2", "webkitgtk"] as const)("bridge over %s", (kind) => {
  it("posts one JSON text per call and resolves with the answer's value", async () => {
    const { win, posted, deliver } = bridgedWindow(kind);
    const host = createHost(win);
    const first = host.invoke("read_app_json", { file: "config.json" });
    const second = host.invoke("get_machine_id");
    expect(posted).toEqual([
      { id: posted[0]?.id, cmd: "read_app_json", args: { file: "config.json" } },
      { id: posted[1]?.id, cmd: "get_machine_id", args: {} },
    ]);
    expect(posted[0]?.id).not.toBe(posted[1]?.id);
    // Answers may come back in any order.
    deliver({ id: posted[1]?.id, ok: true, value: "machine-7" });
    deliver({ id: posted[0]?.id, ok: true, value: { pcId: "pc-1" } });
    await expect(second).resolves.toBe("machine-7");
    await expect(first).resolves.toEqual({ pcId: "pc-1" });
  });

  it("rejects with the host's one-line error text", async () => {
    const { win, posted, deliver } = bridgedWindow(kind);
    const call = createHost(win).invoke("write_app_json", { file: "config.json", value: 1 });
    deliver({ id: posted[0]?.id, ok: false, error: "File is not allowed." });
    await expect(call).rejects.toThrow("File is not allowed.");
  });

  it("resolves a value-less answer with null and ignores unknown ids", async () => {
    const { win, posted, deliver } = bridgedWindow(kind);
    const call = createHost(win).invoke("approved_exit");
    deliver({ id: 9999, ok: false, error: "not ours" });
    deliver({ id: posted[0]?.id, ok: true });
    await expect(call).resolves.toBeNull();
  });

  it("hands events to their listeners with a null payload until unlistened", () => {
    const { win, deliver } = bridgedWindow(kind);
    const host = createHost(win);
    const exits: unknown[] = [];
    const syncs: unknown[] = [];
    const stop = host.listen("request-exit-auth", (p) => exits.push(p));
    host.listen("request-sync", (p) => syncs.push(p));
    deliver({ event: "request-exit-auth", payload: null });
    deliver({ event: "request-sync", payload: null });
    stop();
    deliver({ event: "request-exit-auth", payload: null });
    expect(exits).toEqual([null]);
    expect(syncs).toEqual([null]);
  });
});

describe("preview mode without a bridge", () => {
  afterEach(() => vi.restoreAllMocks());

  function previewWindow() {
    const win = new EventTarget() as EventTarget & HostWindow;
    win.localStorage = memoryStorage();
    win.document = { title: "Norvik Client" };
    win.location = { href: "http://localhost:5173/", hostname: "localhost" };
    return win;
  }

  it("keeps files in local storage under norvik: and the file name", async () => {
    const win = previewWindow();
    const host = createHost(win);
    await expect(host.invoke("read_app_json", { file: "config.json" })).resolves.toBeNull();
    await host.invoke("write_app_json", { file: "config.json", value: { pcId: "p" } });
    expect(win.localStorage?.getItem("norvik:config.json")).toBe('{"pcId":"p"}');
    await expect(host.invoke("read_app_json", { file: "config.json" })).resolves.toEqual({ pcId: "p" });
  });

  it("makes the machine id once and keeps it under norvik:machine-id", async () => {
    const win = previewWindow();
    const host = createHost(win);
    const id = await host.invoke("get_machine_id");
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(win.localStorage?.getItem("norvik:machine-id")).toBe(id);
    await expect(host.invoke("get_machine_id")).resolves.toBe(id);
  });

  it("probes the page as browser-dev", async () => {
    await expect(createHost(previewWindow()).invoke("get_active_window")).resolves.toEqual({
      processName: "browser-dev",
      windowTitle: "Norvik Client",
      url: "http://localhost:5173/",
      domain: "localhost",
    });
  });

  it("writes logs, logout and shutdown to the console and does nothing else", async () => {
    const info = vi.spyOn(console, "info").mockImplementation(() => undefined);
    const host = createHost(previewWindow());
    await host.invoke("append_app_log", { message: "State sync failed.", metadata: { error: "x" } });
    await host.invoke("system_logout");
    await host.invoke("system_shutdown");
    await expect(host.invoke("set_system_lock_mode", { locked: true })).resolves.toBeNull();
    expect(info.mock.calls).toEqual([
      ["[Norvik]", "State sync failed.", { error: "x" }],
      ["[Norvik] Logout requested."],
      ["[Norvik] Shutdown requested."],
    ]);
  });

  it("answers only the fourteen commands, which the compiler checks by name, arguments and result", async () => {
    const host = createHost(previewWindow());
    // @ts-expect-error not a host command
    await expect(host.invoke("format_disk")).rejects.toThrow("Unknown command: format_disk");
    // @ts-expect-error inherited names are no commands either
    await expect(host.invoke("toString")).rejects.toThrow("Unknown command: toString");
    // @ts-expect-error the flag is missing
    await expect(host.invoke("set_system_lock_mode", {})).resolves.toBeNull();
    // @ts-expect-error a flag, not text
    await expect(host.invoke("set_window_alert_mode", { active: "true" })).resolves.toBeNull();
    // @ts-expect-error the host refuses any other file name
    await expect(host.invoke("read_app_json", { file: "../secrets.json" })).resolves.toBeNull();
    // @ts-expect-error the machine id is text
    const id: number = await host.invoke("get_machine_id");
    expect(typeof id).toBe("string");
  });

  it("subscribes to no event", () => {
    const win = previewWindow();
    const add = vi.spyOn(win, "addEventListener");
    const handler = vi.fn();
    createHost(win).listen("request-sync", handler);
    win.dispatchEvent(new CustomEvent("norvik-host", { detail: { event: "request-sync", payload: null } }));
    expect(add).not.toHaveBeenCalled();
    expect(handler).not.toHaveBeenCalled();
  });
});
