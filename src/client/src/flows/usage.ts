// Counting one minute of use, delivered now or queued for later.
import type { ClientConfig } from "../clientState";
import { dateKey } from "../policy";
import type { UsageQueueEntry } from "../queues";
import type { ServiceResult } from "../service";
import { randomUuid } from "../uuid";
import { pcParams, type FlowContext } from "./context";
import { deliver } from "./delivery";

export async function usageMinuteStep(ctx: FlowContext, config: ClientConfig): Promise<void> {
  const { decision, paused } = ctx.snapshot();
  if (!decision.allowed || paused) return;
  const key = dateKey(ctx.now(), ctx.timeZone());
  // Memory only: the next synchronisation brings the service's own count. A
  // count of another day is not today's: a new day starts at 0.
  ctx.update((current) => {
    const old = current.state.usageDaily;
    const before = old.usage_date === key && typeof old.used_minutes === "number" ? old.used_minutes : 0;
    return {
      state: { ...current.state, usageDaily: { pc_id: config.pcId, usage_date: key, used_minutes: before + 1 } },
    };
  });
  const entry: UsageQueueEntry = { requestId: randomUuid(), usageDate: key, minutes: 1 };
  await deliver(ctx, "usage_queue.json", entry, () => sendUsage(ctx, config, entry));
}

/** The service call for one counted minute, first sent or from its queue. */
export function sendUsage(ctx: FlowContext, config: ClientConfig, entry: UsageQueueEntry): Promise<ServiceResult> {
  return ctx.call("client_increment_usage_daily", {
    ...pcParams(config),
    p_usage_date: entry.usageDate,
    p_minutes: entry.minutes,
    p_request_id: entry.requestId,
  });
}
