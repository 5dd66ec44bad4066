// The three offline queues. Each file is read, changed and written back by
// several flows that interleave while they await the host or the service, so
// every operation on one file runs alone: an append made during a flush lands
// after the flush's write-back, and a second flush starts from what the first
// one left, so no entry is sent twice.
import type { AppFile } from "./host";
import type { HostAccess } from "./hostAccess";

export type QueueFile = Extract<
  AppFile,
  "usage_queue.json" | "usage_log_queue.json" | "checklist_queue.json" | "time_request_queue.json"
>;

export interface UsageQueueEntry {
  usageDate: string;
  minutes: number;
}

export interface UsageLogEntry {
  loggedAt: string;
  loggedMinute: string;
  processName: string;
  windowTitle: string | null;
  url: string | null;
  domain: string | null;
}

export interface ChecklistQueueEntry {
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

export interface QueueStore {
  append(file: QueueFile, entry: unknown): Promise<void>;
  /** Sends every entry in order; keeps exactly those for which `send` reports failure. */
  flush(file: QueueFile, send: (entry: unknown) => Promise<boolean>): Promise<void>;
}

export function createQueueStore(access: HostAccess): QueueStore {
  const tails = new Map<QueueFile, Promise<unknown>>();

  function exclusive<T>(file: QueueFile, work: () => Promise<T>): Promise<T> {
    const run = (tails.get(file) ?? Promise.resolve()).then(work, work);
    tails.set(
      file,
      run.catch(() => undefined),
    );
    return run;
  }

  async function read(file: QueueFile): Promise<unknown[]> {
    const value = await access.readJson(file, []);
    return Array.isArray(value) ? (value as unknown[]) : [];
  }

  return {
    append(file, entry) {
      return exclusive(file, async () => {
        const entries = await read(file);
        entries.push(entry);
        await access.writeJson(file, entries);
      });
    },
    flush(file, send) {
      return exclusive(file, async () => {
        const failed: unknown[] = [];
        for (const entry of await read(file)) {
          if (!(await send(entry))) failed.push(entry);
        }
        await access.writeJson(file, failed);
      });
    },
  };
}
