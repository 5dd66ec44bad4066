// Sends what earlier reports could not deliver, queue by queue, in a fixed order.
import { isRecord, type ClientConfig } from "../clientState";
import type { ChecklistQueueEntry, GroupUsageEntry, QueueFile, UsageLogEntry, UsageQueueEntry } from "../queues";
import type { DroppedEntry } from "../policyRecords";
import type { ServiceResult } from "../service";
import { sendUsageLog } from "./activity";
import { sendChecklist } from "./checklist";
import { pcParams, type FlowContext } from "./context";
import { sendGroupUsage } from "./programGroups";
import { outcomeOf } from "./delivery";
import { reportDropped } from "./sync";
import { sendQueuedTimeRequest } from "./timeRequest";
import { sendUsage } from "./usage";

type Entry = Record<string, unknown> & { requestId: string };
type Sender = (ctx: FlowContext, config: ClientConfig, entry: Entry) => Promise<ServiceResult>;

// Members are passed through as stored: the files are the child's to edit,
// and the service checks every value.
const SENDERS: ReadonlyArray<readonly [QueueFile, Sender]> = [
  ["usage_queue.json", (ctx, config, e) => sendUsage(ctx, config, e as unknown as UsageQueueEntry)],
  ["group_usage_queue.json", (ctx, config, e) => sendGroupUsage(ctx, config, e as unknown as GroupUsageEntry)],
  ["usage_log_queue.json", (ctx, config, e) => sendUsageLog(ctx, config, e as unknown as UsageLogEntry)],
  ["checklist_queue.json", (ctx, config, e) => sendChecklist(ctx, config, e as unknown as ChecklistQueueEntry)],
  [
    "time_request_queue.json",
    (ctx, config, e) =>
      sendQueuedTimeRequest(ctx, config, {
        requestId: e.requestId,
        requestDate: e.requestDate as string,
        minutes: e.minutes as number,
        message: e.message as string,
      }),
  ],
  [
    "policy_event_queue.json",
    (ctx, config, e) =>
      ctx.call("client_log_policy_event", {
        ...pcParams(config),
        p_event_type: e.eventType as string,
        p_message: e.message as string,
        p_metadata: isRecord(e.metadata) ? e.metadata : {},
        p_request_id: e.requestId,
      }),
  ],
];

const text = (v: unknown) => typeof v === "string";
const textOrNull = (v: unknown) => v === null || typeof v === "string";
const count = (v: unknown) => typeof v === "number" && Number.isFinite(v);

/**
 * The members each queue's entries must have, with their types. The values
 * are the service's to judge; an entry whose members are not even of the
 * right type is dropped at once and reported, rather than sent as garbage.
 */
const SHAPES: Record<QueueFile, Record<string, (value: unknown) => boolean>> = {
  "usage_queue.json": { usageDate: text, minutes: count },
  "group_usage_queue.json": { usageDate: text, groupId: text, seconds: count },
  "usage_log_queue.json": { loggedAt: text, loggedMinute: text, processName: text, windowTitle: textOrNull, url: textOrNull, domain: textOrNull },
  "checklist_queue.json": { checklistItemId: text, targetDate: text, completed: (v) => typeof v === "boolean" },
  "time_request_queue.json": { requestDate: text, minutes: count, message: text },
  "policy_event_queue.json": { eventType: text, message: text, metadata: isRecord },
};

function shapeProblem(file: QueueFile, entry: Entry): string | null {
  for (const [name, ok] of Object.entries(SHAPES[file])) {
    if (!ok(entry[name])) return `"${name}" is missing or of the wrong type`;
  }
  return null;
}

/** A failed read or write-back ends the flush there: later queues wait for the next cycle. */
export async function flushQueues(ctx: FlowContext, config: ClientConfig): Promise<void> {
  for (const [file, send] of SENDERS) {
    const dropped: DroppedEntry[] = [];
    let index = 0;
    try {
      await ctx.queues.flush(file, async (entry) => {
        const problem = shapeProblem(file, entry);
        index += 1;
        if (problem !== null) {
          dropped.push({ list: file, index: index - 1, problem });
          return "refused";
        }
        return outcomeOf(ctx, file, entry, await send(ctx, config, entry));
      });
    } finally {
      reportDropped(ctx, file, dropped);
    }
  }
}
