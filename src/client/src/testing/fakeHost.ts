// An in-memory host for tests: files kept as JSON texts, every command
// recorded, failures injectable per command, events emitted on demand.
import type {
  ActiveWindowInfo,
  ClientEnd,
  CommandArgs,
  CommandResult,
  Host,
  HostCommand,
  HostEvent,
  InvokeArgs,
  ServiceEvent,
} from "../host";
import { HostError } from "../host";

interface HostCall {
  command: HostCommand;
  args: Record<string, unknown>;
}

/** Returns an error text to make the call fail, or null to let it run. */
type HostFailure = (command: HostCommand, args: Record<string, unknown>) => string | null;

export interface FakeHost extends Host {
  readonly calls: HostCall[];
  readonly logs: Array<{ message: unknown; metadata: unknown }>;
  activeWindow: ActiveWindowInfo;
  machineId: string;
  /** What `get_hardware_id` answers; null (the default) makes it fail as on an older host. */
  hardwareId: string | null;
  /** What `get_enrolment_state` answers: the installer's marker is present. */
  enrolled: boolean;
  /** What `get_run_record` answers: the watchdog's record, or null when it is out of reach. */
  runRecord: { ends: ClientEnd[]; events: ServiceEvent[] } | null;
  /** Stores a file as the host would (a JSON text). */
  setFile(file: string, value: unknown): void;
  /** Stores a file's raw text, such as one that does not parse. */
  setRawFile(file: string, text: string): void;
  /** A file's raw text, or undefined. */
  rawFile(file: string): string | undefined;
  /** Names of all stored files. */
  fileNames(): string[];
  /** The parsed content of a file, or undefined when it was never written. */
  file(file: string): unknown;
  failWhen(failure: HostFailure | null): void;
  emit(event: HostEvent, payload?: unknown): void;
  /** What `take_host_incidents` hands out; an entry stays until its id is confirmed. */
  incidents: unknown[];
  callsOf<K extends HostCommand>(command: K): Array<CommandArgs<K>>;
}

export function createFakeHost(): FakeHost {
  const files = new Map<string, string>();
  const listeners = new Map<HostEvent, Set<(payload: unknown) => void>>();
  let failure: HostFailure | null = null;

  // One answer per command, so a command added to the host's table must be played here too.
  const answers: { [K in HostCommand]: (args: CommandArgs<K>) => CommandResult<K> } = {
    read_app_json: ({ file }) => {
      const text = files.get(file);
      return text === undefined ? null : (JSON.parse(text) as unknown);
    },
    write_app_json: ({ file, value }) => {
      files.set(file, JSON.stringify(value));
      return null;
    },
    set_aside_app_json: ({ file }) => {
      const text = files.get(file);
      if (text === undefined) return null;
      const movedTo = `${file}.unreadable-${Math.floor(Date.now() / 1000)}`;
      files.set(movedTo, text);
      files.delete(file);
      return movedTo;
    },
    append_app_log: ({ message, metadata }) => {
      host.logs.push({ message, metadata });
      return null;
    },
    get_machine_id: () => host.machineId,
    get_hardware_id: () => {
      if (host.hardwareId === null) throw new HostError("Could not read the machine's identity.");
      return host.hardwareId;
    },
    get_active_window: () => ({ ...host.activeWindow }),
    ensure_windows_autostart: () => null,
    start_window_drag: () => null,
    approved_exit: () => null,
    set_system_lock_mode: () => null,
    set_window_alert_mode: () => null,
    system_logout: () => null,
    system_shutdown: () => null,
    close_program: () => null,
    get_enrolment_state: () => ({ enrolled: host.enrolled }),
    take_host_incidents: () => [...host.incidents],
    confirm_host_incidents: ({ ids }) => {
      host.incidents = host.incidents.filter(
        (entry) => !(typeof entry === "object" && entry !== null && ids.includes((entry as { id?: unknown }).id as string)),
      );
      return null;
    },
    get_run_record: () => host.runRecord,
  };

  const host: FakeHost = {
    calls: [],
    logs: [],
    activeWindow: { processName: "notepad.exe", windowTitle: "notes.txt", url: null, domain: null },
    machineId: "machine-1",
    hardwareId: null,
    enrolled: false,
    incidents: [],
    runRecord: null,
    async invoke<K extends HostCommand>(command: K, ...[given]: InvokeArgs<K>): Promise<CommandResult<K>> {
      const args = given ?? {};
      host.calls.push({ command, args: structuredClone(args) });
      await Promise.resolve();
      const error = failure?.(command, args) ?? null;
      if (error !== null) throw new HostError(error);
      const answer: (args: CommandArgs<K>) => CommandResult<K> = answers[command];
      try {
        return answer(args);
      } catch (parseError) {
        // The host's own parser refuses such a file with its message.
        throw new HostError(parseError instanceof Error ? parseError.message : String(parseError));
      }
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
    setRawFile(file, text) {
      files.set(file, text);
    },
    rawFile(file) {
      return files.get(file);
    },
    fileNames() {
      return [...files.keys()];
    },
    file(file) {
      const text = files.get(file);
      return text === undefined ? undefined : (JSON.parse(text) as unknown);
    },
    failWhen(next) {
      failure = next;
    },
    emit(event, payload = null) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
    callsOf(command) {
      return host.calls.filter((c) => c.command === command).map((c) => c.args) as never;
    },
  };
  return host;
}
