// The page's side of the native host bridge.
//
// page -> host: one JSON text {"id": n, "cmd": name, "args": {...}} posted to
//   window.webkit.messageHandlers.norvik (WebKitGTK) or window.chrome.webview
//   (WebView2).
// host -> page: {"id": n, "ok": true, "value": v} / {"id": n, "ok": false,
//   "error": "one line"} for answers, {"event": name, "payload": value} for
//   events; WebView2 delivers them as "message" events on chrome.webview,
//   WebKitGTK as "norvik-host" CustomEvents on window (detail = the object).
// Without either bridge the page runs in preview mode against the browser.
import { randomUuid } from "./uuid";

/**
 * The host's events: two requests with a null payload, and the session's and
 * the power's changes with an object payload. A host that never sends the
 * latter (an older one, or a platform without them) changes nothing.
 */
export type HostEvent = "request-exit-auth" | "request-sync" | "session-changed" | "power-changed" | "session-ending";
export type Unlisten = () => void;

/** The data files the host lets the page read and write; it refuses any other name. */
export type AppFile =
  | "config.json"
  | "policy_cache.json"
  | "usage_queue.json"
  | "usage_log_queue.json"
  | "checklist_queue.json"
  | "time_request_queue.json"
  | "policy_event_queue.json"
  | "group_usage_queue.json"
  | "run_state.json";

/** One end of the client as the watchdog recorded it (unix seconds). */
export interface ClientEnd {
  lastAliveAt: number;
  backAt: number;
  goneSeconds: number;
  approved: boolean;
  /** When the watchdog logged the session off because no live client reported. */
  loggedOffAt?: number;
}

/** The foreground sample; the host fills every member, with null where it found nothing. */
export interface ActiveWindowInfo {
  processName: string;
  windowTitle: string | null;
  url: string | null;
  domain: string | null;
  /** The owner's process id; absent from older hosts, null when unknown. */
  processId?: number | null;
  /** ProductName and OriginalFilename of the program file's version information (Windows); absent or null when none. */
  productName?: string | null;
  originalName?: string | null;
  /** What the program file is whatever its name ("elf-build-id:…", "sha256:…"); absent or null when unknown. */
  programIdentity?: string | null;
}

type NoArgs = Record<string, never>;

/**
 * The commands the native host answers: the argument object each one
 * takes and the value its answer carries (null for those without a result).
 * The host decodes the same keys with the same types and refuses a call with a
 * missing or mistyped argument before running anything.
 */
export interface HostCommands {
  read_app_json: { args: { file: AppFile }; result: unknown };
  write_app_json: { args: { file: AppFile; value: unknown }; result: null };
  /** Moves a file that exists aside (kept, renamed with the time): its new name, or null when there was none. */
  set_aside_app_json: { args: { file: AppFile }; result: string | null };
  append_app_log: { args: { message: string; metadata: unknown }; result: null };
  get_machine_id: { args: NoArgs; result: string };
  /**
   * The digest of the machine's own identity (64 lower-case hex digits), which
   * the child cannot change. Older hosts do not know it and refuse it.
   */
  get_hardware_id: { args: NoArgs; result: string };
  get_active_window: { args: NoArgs; result: ActiveWindowInfo };
  ensure_windows_autostart: { args: NoArgs; result: null };
  start_window_drag: { args: NoArgs; result: null };
  approved_exit: { args: NoArgs; result: null };
  set_system_lock_mode: { args: { locked: boolean }; result: null };
  set_window_alert_mode: { args: { active: boolean }; result: null };
  system_logout: { args: NoArgs; result: null };
  system_shutdown: { args: NoArgs; result: null };
  /**
   * Asks the windows of a program to close (force false), or ends the process (force true). The host
   * refuses Norvik itself, the shell, a process of another user, and a process id that no longer
   * belongs to the named program file. Older hosts do not know it and refuse it.
   */
  close_program: { args: { processId: number; programName: string; force: boolean }; result: null };
  /** Whether the installer enrolled this machine (its marker in the machine data folder). */
  get_enrolment_state: { args: NoArgs; result: { enrolled: boolean } };
  /**
   * What the host saw go wrong (the web view's process failed, an outage
   * without the page, another desktop switched to), as a list of
   * {"id", "kind", "at", "seconds"?, "detail"?}; the host keeps each, across
   * restarts too, until it is confirmed. Older hosts do not know it and refuse it.
   */
  take_host_incidents: { args: NoArgs; result: unknown };
  /** The incidents with these ids are reported (or queued): the host drops them. */
  confirm_host_incidents: { args: { ids: string[] }; result: null };
  /**
   * The watchdog's record since the last ask, each item handed out once: the client's ends and what
   * it saw while no client could report it; null when it cannot be reached.
   */
  get_run_record: { args: NoArgs; result: { ends: ClientEnd[]; events: ServiceEvent[] } | null };
}

/** What the watchdog saw while no client ran (`at`: unix seconds). */
export interface ServiceEvent {
  type: string;
  at: number;
  account?: string;
}

export type HostCommand = keyof HostCommands;
export type CommandArgs<K extends HostCommand> = HostCommands[K]["args"];
export type CommandResult<K extends HostCommand> = HostCommands[K]["result"];
/** The argument object may be left out for commands that take none. */
export type InvokeArgs<K extends HostCommand> =
  NoArgs extends CommandArgs<K> ? [args?: CommandArgs<K>] : [args: CommandArgs<K>];

export interface Host {
  /** Resolves with the command's value or rejects with the host's one-line error text. */
  invoke<K extends HostCommand>(command: K, ...args: InvokeArgs<K>): Promise<CommandResult<K>>;
  /** The handler gets the event's payload as the host sent it (null for the two requests). */
  listen(event: HostEvent, handler: (payload: unknown) => void): Unlisten;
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
  const handlers = new Map<HostEvent, Set<(payload: unknown) => void>>();
  let nextId = 1;

  subscribe((raw) => {
    const message = parseIncoming(raw);
    if (typeof message !== "object" || message === null) return;
    const m = message as { id?: unknown; ok?: unknown; value?: unknown; error?: unknown; event?: unknown; payload?: unknown };
    if (typeof m.event === "string") {
      for (const handler of handlers.get(m.event as HostEvent) ?? []) handler(m.payload ?? null);
      return;
    }
    if (typeof m.id !== "number") return;
    const call = pending.get(m.id);
    if (!call) return;
    pending.delete(m.id);
    if (m.ok === true) call.resolve(m.value ?? null);
    else call.reject(new HostError(typeof m.error === "string" ? m.error : String(m.error)));
  });

  function send(command: HostCommand, args: object): Promise<unknown> {
    const id = nextId++;
    return new Promise<unknown>((resolve, reject) => {
      pending.set(id, { resolve, reject });
      try {
        post.postMessage(JSON.stringify({ id, cmd: command, args }));
      } catch (error) {
        pending.delete(id);
        reject(new HostError(error instanceof Error ? error.message : String(error)));
      }
    });
  }

  return {
    // The host answers with the value its command table promises.
    invoke: (command, ...[args]) => send(command, args ?? {}),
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

/** One handler per command: a command added to `HostCommands` must be answered here too. */
type CommandHandlers = { [K in HostCommand]: (args: CommandArgs<K>) => CommandResult<K> };

/** The browser's stand-in for the host: files in local storage, system actions on the console. */
function previewCommands(win: HostWindow): CommandHandlers {
  const storage = win.localStorage;
  const nothing = () => null;
  return {
    read_app_json: ({ file }) => {
      const text = storage?.getItem(PREVIEW_PREFIX + file);
      return text == null ? null : (JSON.parse(text) as unknown);
    },
    write_app_json: ({ file, value }) => {
      storage?.setItem(PREVIEW_PREFIX + file, JSON.stringify(value ?? null));
      return null;
    },
    set_aside_app_json: ({ file }) => {
      const text = storage?.getItem(PREVIEW_PREFIX + file);
      if (text == null) return null;
      const movedTo = `${file}.unreadable-${Math.floor(Date.now() / 1000)}`;
      storage?.setItem(PREVIEW_PREFIX + movedTo, text);
      storage?.removeItem(PREVIEW_PREFIX + file);
      return movedTo;
    },
    append_app_log: ({ message, metadata }) => {
      console.info("[Norvik]", message, metadata ?? {});
      return null;
    },
    get_machine_id: () => previewMachineId(storage),
    get_hardware_id: () => {
      throw new Error("The preview has no machine identity.");
    },
    get_active_window: () => ({
      processName: "browser-dev",
      windowTitle: win.document?.title ?? null,
      url: win.location?.href ?? null,
      domain: win.location?.hostname ?? null,
    }),
    ensure_windows_autostart: nothing,
    start_window_drag: nothing,
    approved_exit: nothing,
    set_system_lock_mode: nothing,
    set_window_alert_mode: nothing,
    system_logout: () => {
      console.info("[Norvik] Logout requested.");
      return null;
    },
    system_shutdown: () => {
      console.info("[Norvik] Shutdown requested.");
      return null;
    },
    close_program: ({ processId, force }) => {
      console.info("[Norvik] Program close requested.", { processId, force });
      return null;
    },
    // The preview is never an installed client.
    get_enrolment_state: () => ({ enrolled: false }),
    take_host_incidents: () => [],
    confirm_host_incidents: () => null,
    get_run_record: () => null,
  };
}

function createPreviewHost(win: HostWindow): Host {
  const commands = previewCommands(win);
  return {
    invoke<K extends HostCommand>(command: K, ...[args]: InvokeArgs<K>): Promise<CommandResult<K>> {
      try {
        // Only the table's own names: a name from a cast must not reach Object.prototype.
        if (!Object.hasOwn(commands, command)) throw new Error(`Unknown command: ${command}`);
        const handler: (args: CommandArgs<K>) => CommandResult<K> = commands[command];
        return Promise.resolve(handler(args ?? {}));
      } catch (error) {
        return Promise.reject(new HostError(error instanceof Error ? error.message : String(error)));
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
  pageHost ??= createHost(window);
  return pageHost;
}
