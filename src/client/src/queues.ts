// The three offline queues. Each file is read, changed and written back by
// several flows that interleave while they await the host or the service, so
// every operation on one file runs alone: an append made during a flush lands
// after the flush's write-back, and a second flush starts from what the first
// one left.
//
// Every entry carries the request id it was first sent with; the service
// records an id once, so an entry sent again (its answer lost, or the
// write-back after it failed) is never counted twice.
//
// A queue file that exists but cannot be parsed, or holds no list, is never
// overwritten: the host moves it aside (kept, renamed with the time) and the
// queue starts empty. A read that fails with a system error stops that
// operation without writing.
import type { AppFile } from "./host";
import type { HostAccess } from "./hostAccess";

export type QueueFile = Extract<
  AppFile,
  | "usage_queue.json"
  | "usage_log_queue.json"
  | "checklist_queue.json"
  | "time_request_queue.json"
  | "policy_event_queue.json"
  | "group_usage_queue.json"
>;

export interface UsageQueueEntry {
  requestId: string;
  usageDate: string;
  minutes: number;
}

export interface UsageLogEntry {
  requestId: string;
  loggedAt: string;
  loggedMinute: string;
  processName: string;
  windowTitle: string | null;
  url: string | null;
  domain: string | null;
}

/** Seconds of one group of programs or sites, reported once. */
export interface GroupUsageEntry {
  requestId: string;
  usageDate: string;
  groupId: string;
  seconds: number;
}

export interface ChecklistQueueEntry {
  requestId: string;
  checklistItemId: string;
  targetDate: string;
  completed: boolean;
}

export interface TimeRequestQueueEntry {
  /** Made on the PC, so a request sent again is the same request at the service. */
  requestId: string;
  requestDate: string;
  minutes: number;
  message: string;
}

/** A policy event the service has not taken yet; "occurredAt" rides in the metadata. */
export interface PolicyEventEntry {
  requestId: string;
  eventType: string;
  message: string;
  metadata: Record<string, unknown>;
}

/** Told after every read: why a queue file that exists is not a readable list, or null when it read. */
export type UnreadableQueue = (file: QueueFile, error: string | null) => void;

/** What became of one entry's call: delivered, to be kept for later, or refused for good (dropped). */
export type SendOutcome = "sent" | "failed" | "refused";

export interface SetAside {
  file: QueueFile;
  /** The host's answer: where the file went. */
  movedTo: unknown;
  error: string;
}

export interface QueueStore {
  append(file: QueueFile, entry: { requestId: string }): Promise<void>;
  /** Sends every entry in order; keeps exactly those whose call failed (not those refused). */
  flush(file: QueueFile, send: (entry: Record<string, unknown> & { requestId: string }) => Promise<SendOutcome>): Promise<void>;
}

export interface QueueStoreOptions {
  /** Told after an unreadable queue file was moved aside. */
  onSetAside?: (event: SetAside) => void;
  /** Told after every read: why a queue file that exists is not a readable list, or null when it read. */
  onUnreadable?: UnreadableQueue;
}

const UNSAVED_RETRY_MS = 1_000;
const OS_ERROR = /\(os error -?\d+\)$/;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function isRequestId(value: unknown): value is string {
  return typeof value === "string" && UUID.test(value);
}

// 128 bits from four differently seeded 32-bit FNV-1a passes, mixed.
function hash128(text: string): number[] {
  const seeds = [0x811c9dc5, 0x01000193, 0x9e3779b9, 0x85ebca6b];
  return seeds.map((seed, lane) => {
    let h = (seed ^ lane) >>> 0;
    for (let i = 0; i < text.length; i++) {
      h ^= text.charCodeAt(i);
      h = Math.imul(h, 0x01000193) >>> 0;
    }
    h ^= h >>> 16;
    h = Math.imul(h, 0x85ebca6b) >>> 0;
    h ^= h >>> 13;
    h = Math.imul(h, 0xc2b2ae35 + lane * 2) >>> 0;
    return (h ^ (h >>> 16)) >>> 0;
  });
}

/**
 * The id of an entry written before entries had ids. It depends only on the
 * file, the position and the content, so a flush whose write-back fails
 * sends the same ids again next time.
 */
export function legacyRequestId(file: QueueFile, index: number, entry: unknown): string {
  const hex = hash128(`${file}#${index}#${JSON.stringify(entry)}`)
    .map((w) => w.toString(16).padStart(8, "0"))
    .join("");
  const variant = ((parseInt(hex.slice(16, 17), 16) & 0x3) | 0x8).toString(16);
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-8${hex.slice(13, 16)}-${variant}${hex.slice(17, 20)}-${hex.slice(20, 32)}`;
}

type Entry = Record<string, unknown> & { requestId: string };

export function createQueueStore(access: HostAccess, options: QueueStoreOptions = {}): QueueStore {
  const tails = new Map<QueueFile, Promise<unknown>>();

  function exclusive<T>(file: QueueFile, work: () => Promise<T>): Promise<T> {
    const run = (tails.get(file) ?? Promise.resolve()).then(work, work);
    tails.set(
      file,
      run.catch(() => undefined),
    );
    return run;
  }

  async function setAside(file: QueueFile, error: string): Promise<void> {
    // Throws when the host cannot move it: then nothing may be written.
    const movedTo = await access.host.invoke("set_aside_app_json", { file });
    await access.appendLog("Unreadable queue file set aside.", { file, movedTo, error });
    options.onSetAside?.({ file, movedTo, error });
  }

  async function read(file: QueueFile): Promise<Entry[]> {
    let value: unknown;
    try {
      value = await access.readJsonStrict(file);
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      // An emptied or cut file means reports the guardian never gets: say so
      // before anything else happens to it.
      options.onUnreadable?.(file, message);
      // The system's errors (a locked file, no access) say nothing about the
      // content: stop here, write nothing, and try again next time.
      if (OS_ERROR.test(message)) throw error;
      await setAside(file, message);
      return [];
    }
    if (value !== null && !Array.isArray(value)) {
      const message = "The queue file does not hold a list.";
      options.onUnreadable?.(file, message);
      await setAside(file, message);
      return [];
    }
    options.onUnreadable?.(file, null);
    if (value === null) return [];
    const entries: Entry[] = [];
    value.forEach((entry: unknown, index) => {
      if (typeof entry !== "object" || entry === null || Array.isArray(entry)) return;
      const record = entry as Record<string, unknown>;
      entries.push(
        isRequestId(record.requestId) ? (record as Entry) : { ...record, requestId: legacyRequestId(file, index, entry) },
      );
    });
    if (entries.length !== value.length) {
      await access.appendLog("Queue entries that are not records were dropped.", {
        file,
        dropped: value.length - entries.length,
      });
    }
    return entries;
  }

  // Entries whose append could not be written: kept here and written with
  // the next write of their file, so a full disk for a moment loses nothing
  // while the client runs.
  const unsaved = new Map<QueueFile, Entry[]>();

  async function write(file: QueueFile, entries: Entry[], pending: Entry[]): Promise<void> {
    try {
      // Most failed writes are a moment's lock (a virus scanner, a backup): one
      // more try at once keeps the entry out of memory, where a crash would lose it.
      await access.writeJson(file, entries).catch(() => access.writeJson(file, entries));
      unsaved.delete(file);
    } catch (error) {
      if (pending.length) {
        unsaved.set(file, pending);
        retrySoon(file);
      } else {
        unsaved.delete(file);
      }
      throw error;
    }
  }

  // Entries held in memory are lost if the client ends before they are
  // written, so their file is written again every second until it takes them.
  const retrying = new Set<QueueFile>();
  function retrySoon(file: QueueFile): void {
    if (retrying.has(file)) return;
    retrying.add(file);
    setTimeout(() => {
      retrying.delete(file);
      void exclusive(file, async () => {
        const pending = unsaved.get(file);
        if (!pending?.length) return;
        await write(file, [...(await read(file)), ...pending], pending);
      }).catch(() => undefined);
    }, UNSAVED_RETRY_MS);
  }

  return {
    append(file, entry) {
      return exclusive(file, async () => {
        const pending = [...(unsaved.get(file) ?? []), entry];
        const entries = [...(await read(file)), ...pending];
        await write(file, entries, pending);
      });
    },
    flush(file, send) {
      return exclusive(file, async () => {
        const pending = unsaved.get(file) ?? [];
        const kept: Entry[] = [];
        for (const entry of [...(await read(file)), ...pending]) {
          const outcome = await send(entry);
          if (outcome === "failed") kept.push(entry);
        }
        await write(file, kept, kept.filter((entry) => pending.includes(entry)));
      });
    },
  };
}
