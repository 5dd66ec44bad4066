// Sends what earlier reports could not deliver, queue by queue, in a fixed order.
import { isRecord, type ClientConfig } from "../clientState";
import type { ChecklistQueueEntry, QueueFile, UsageLogEntry, UsageQueueEntry } from "../queues";
import type { ServiceResult } from "../service";
import { sendUsageLog } from "./activity";
import { sendChecklist } from "./checklist";
import { pcParams, type FlowContext } from "./context";
import { outcomeOf } from "./delivery";
import { sendQueuedTimeRequest } from "./timeRequest";
import { sendUsage } from "./usage";

type Entry = Record<string, unknown> & { requestId: string };
type Sender = (ctx: FlowContext, config: ClientConfig, entry: Entry) => Promise<ServiceResult>;

// Members are passed through as stored: the files are the child's to edit,
// and the service checks every value.
const SENDERS: ReadonlyArray<readonly [QueueFile, Sender]> = [
  ["usage_queue.json", (ctx, config, e) => sendUsage(ctx, config, e as unknown as UsageQueueEntry)],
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

/** A failed read or write-back ends the flush there: later queues wait for the next cycle. */
export async function flushQueues(ctx: FlowContext, config: ClientConfig): Promise<void> {
  for (const [file, send] of SENDERS) {
    await ctx.queues.flush(file, async (entry) => outcomeOf(ctx, file, entry, await send(ctx, config, entry)));
  }
}
