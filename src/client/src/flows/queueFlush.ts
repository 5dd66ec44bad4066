// Sends what earlier reports could not deliver, queue by queue, in a fixed order.
import { isRecord, type ClientConfig } from "../clientState";
import type { QueueFile } from "../queues";
import type { ServiceResult } from "../service";
import { pcParams, type FlowContext } from "./context";
import { outcomeOf } from "./delivery";
import { sendQueuedTimeRequest } from "./timeRequest";

type Entry = Record<string, unknown> & { requestId: string };
type Sender = (ctx: FlowContext, config: ClientConfig, entry: Entry) => Promise<ServiceResult>;

// Members are passed through as stored: the files are the child's to edit,
// and the service checks every value.
const SENDERS: ReadonlyArray<readonly [QueueFile, Sender]> = [
  [
    "usage_queue.json",
    (ctx, config, e) =>
      ctx.call("client_increment_usage_daily", {
        ...pcParams(config),
        p_usage_date: e.usageDate as string,
        p_minutes: e.minutes as number,
        p_request_id: e.requestId,
      }),
  ],
  [
    "usage_log_queue.json",
    (ctx, config, e) =>
      ctx.call("client_insert_usage_log", {
        ...pcParams(config),
        p_logged_at: e.loggedAt as string,
        p_logged_minute: e.loggedMinute as string,
        p_process_name: e.processName as string,
        p_window_title: (e.windowTitle ?? null) as string | null,
        p_url: (e.url ?? null) as string | null,
        p_domain: (e.domain ?? null) as string | null,
        p_request_id: e.requestId,
      }),
  ],
  [
    "checklist_queue.json",
    (ctx, config, e) =>
      ctx.call("client_complete_checklist", {
        ...pcParams(config),
        p_checklist_item_id: e.checklistItemId as string,
        p_target_date: e.targetDate as string,
        p_completed: e.completed as boolean,
        p_request_id: e.requestId,
      }),
  ],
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
