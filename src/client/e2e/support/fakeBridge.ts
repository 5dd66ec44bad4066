// A stand-in for the native host inside the page: the WebKit message handler
// that the interface looks for, answering the commands the way the host does
// and recording each one. Files start from the given contents.
import type { Page } from "playwright-core";

export interface BridgeCall {
  cmd: string;
  args: Record<string, unknown>;
}

export async function installFakeBridge(page: Page, files: Record<string, unknown>): Promise<void> {
  await page.addInitScript((initial) => {
    const store: Record<string, unknown> = { ...initial };
    const calls: Array<{ cmd: string; args: Record<string, unknown> }> = [];
    let locked = false;
    (window as unknown as { __bridgeCalls: typeof calls }).__bridgeCalls = calls;
    const answer = (id: number, ok: boolean, valueOrError: unknown) =>
      setTimeout(() => {
        const detail = ok ? { id, ok, value: valueOrError } : { id, ok, error: valueOrError };
        window.dispatchEvent(new CustomEvent("norvik-host", { detail: JSON.stringify(detail) }));
      }, 0);
    (window as unknown as { webkit: unknown }).webkit = {
      messageHandlers: {
        norvik: {
          postMessage(text: string) {
            const message = JSON.parse(text) as { id: number; cmd: string; args: Record<string, unknown> };
            calls.push({ cmd: message.cmd, args: message.args });
            const file = String(message.args.file);
            switch (message.cmd) {
              case "read_app_json":
                return answer(message.id, true, file in store ? store[file] : null);
              case "write_app_json":
                store[file] = message.args.value;
                return answer(message.id, true, null);
              case "get_machine_id":
                return answer(message.id, true, "machine-e2e");
              case "set_system_lock_mode":
                locked = message.args.locked === true;
                return answer(message.id, true, null);
              case "start_window_drag":
                return locked
                  ? answer(message.id, false, "Window dragging is disabled while Norvik is locked.")
                  : answer(message.id, true, null);
              default:
                return answer(message.id, true, null);
            }
          },
        },
      },
    };
  }, files);
}

export function bridgeCalls(page: Page): Promise<BridgeCall[]> {
  return page.evaluate(() => (window as unknown as { __bridgeCalls: BridgeCall[] }).__bridgeCalls);
}

/** What the host sends when the window is asked to close or the tray's items are chosen. */
export function emitHostEvent(page: Page, event: "request-exit-auth" | "request-sync"): Promise<void> {
  return page.evaluate((name) => {
    window.dispatchEvent(new CustomEvent("norvik-host", { detail: { event: name, payload: null } }));
  }, event);
}
