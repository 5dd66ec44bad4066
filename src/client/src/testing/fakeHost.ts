// An in-memory host for tests: files kept as JSON texts, every command
// recorded, failures injectable per command, events emitted on demand.
import type { Host, HostArgs, HostEvent } from "../host";
import { HostError } from "../host";

export interface HostCall {
  command: string;
  args: HostArgs;
}

export interface ActiveWindowInfo {
  processName: string;
  windowTitle: string | null;
  url: string | null;
  domain: string | null;
}

/** Returns an error text to make the call fail, or null to let it run. */
export type HostFailure = (command: string, args: HostArgs) => string | null;

export interface FakeHost extends Host {
  readonly calls: HostCall[];
  readonly logs: Array<{ message: unknown; metadata: unknown }>;
  activeWindow: ActiveWindowInfo;
  machineId: string;
  /** Stores a file as the host would (a JSON text). */
  setFile(file: string, value: unknown): void;
  /** The parsed content of a file, or undefined when it was never written. */
  file(file: string): unknown;
  failWhen(failure: HostFailure | null): void;
  emit(event: HostEvent): void;
  callsOf(command: string): HostArgs[];
}

export function createFakeHost(): FakeHost {
  const files = new Map<string, string>();
  const listeners = new Map<HostEvent, Set<(payload: null) => void>>();
  let failure: HostFailure | null = null;

  function answer(command: string, args: HostArgs): unknown {
    switch (command) {
      case "read_app_json": {
        const text = files.get(String(args.file));
        return text === undefined ? null : (JSON.parse(text) as unknown);
      }
      case "write_app_json":
        files.set(String(args.file), JSON.stringify(args.value));
        return null;
      case "append_app_log":
        host.logs.push({ message: args.message, metadata: args.metadata });
        return null;
      case "get_machine_id":
        return host.machineId;
      case "get_active_window":
        return { ...host.activeWindow };
      default:
        return null;
    }
  }

  const host: FakeHost = {
    calls: [],
    logs: [],
    activeWindow: { processName: "notepad.exe", windowTitle: "notes.txt", url: null, domain: null },
    machineId: "machine-1",
    async invoke<T>(command: string, args: HostArgs = {}): Promise<T> {
      host.calls.push({ command, args: structuredClone(args) });
      await Promise.resolve();
      const error = failure?.(command, args) ?? null;
      if (error !== null) throw new HostError(error);
      return answer(command, args) as T;
    },
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    },
    setFile(file, value) {
      files.set(file, JSON.stringify(value));
    },
    file(file) {
      const text = files.get(file);
      return text === undefined ? undefined : (JSON.parse(text) as unknown);
    },
    failWhen(next) {
      failure = next;
    },
    emit(event) {
      for (const handler of listeners.get(event) ?? []) handler(null);
    },
    callsOf(command) {
      return host.calls.filter((c) => c.command === command).map((c) => c.args);
    },
  };
  return host;
}
