// Sends what earlier reports could not deliver, queue by queue, in a fixed order.
import type { ClientConfig } from "../clientState";
import type { ChecklistQueueEntry, QueueFile, TimeRequestQueueEntry, UsageLogEntry, UsageQueueEntry } from "../queues";
import type { ServiceResult } from "../service";
import { pcParams, type FlowContext } from "./context";
import { sendQueuedTimeRequest } from "./timeRequest";

type Sender = (ctx: FlowContext, config: ClientConfig, entry: unknown) => Promise<ServiceResult>;

const SENDERS: ReadonlyArray<readonly [QueueFile, Sender]> = [
  [
    "usage_queue.json",
    (ctx, config, entry) => {
      const e = entry as UsageQueueEntry;
      return ctx.call("client_increment_usage_daily", {
        ...pcParams(config),
        p_usage_date: e.usageDate,
        p_minutes: e.minutes,
      });
    },
  ],
  [
    "usage_log_queue.json",
    (ctx, config, entry) => {
      const e = entry as UsageLogEntry;
      return ctx.call("client_insert_usage_log", {
        ...pcParams(config),
        p_logged_at: e.loggedAt,
        p_logged_minute: e.loggedMinute,
        p_process_name: e.processName,
        p_window_title: e.windowTitle ?? null,
        p_url: e.url ?? null,
        p_domain: e.domain ?? null,
      });
    },
  ],
  [
    "checklist_queue.json",
    (ctx, config, entry) => {
      const e = entry as ChecklistQueueEntry;
      return ctx.call("client_complete_checklist", {
        ...pcParams(config),
        p_checklist_item_id: e.checklistItemId,
        p_target_date: e.targetDate,
        p_completed: e.completed,
      });
    },
  ],
  ["time_request_queue.json", (ctx, config, entry) => sendQueuedTimeRequest(ctx, config, entry as TimeRequestQueueEntry)],
];

/** A failed write-back ends the flush there: later queues wait for the next cycle. */
export async function flushQueues(ctx: FlowContext, config: ClientConfig): Promise<void> {
  for (const [file, send] of SENDERS) {
    await ctx.queues.flush(file, async (entry) => (await send(ctx, config, entry)).error === null);
  }
}
