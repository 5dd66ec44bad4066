// Counting one minute of use, delivered now or queued for later.
import type { ClientConfig } from "../clientState";
import { dateKey } from "../policy";
import type { UsageQueueEntry } from "../queues";
import { pcParams, type FlowContext } from "./context";

export async function usageMinuteStep(ctx: FlowContext, config: ClientConfig): Promise<void> {
  const { decision, paused } = ctx.snapshot();
  if (!decision.allowed || paused) return;
  const key = dateKey(new Date());
  // Memory only: the next synchronisation brings the service's own count.
  ctx.update((current) => ({
    state: {
      ...current.state,
      usageDaily: { pc_id: config.pcId, usage_date: key, used_minutes: current.state.usageDaily.used_minutes + 1 },
    },
  }));
  const { error } = await ctx.call("client_increment_usage_daily", {
    ...pcParams(config),
    p_usage_date: key,
    p_minutes: 1,
  });
  if (error) {
    const entry: UsageQueueEntry = { usageDate: key, minutes: 1 };
    await ctx.queues.append("usage_queue.json", entry);
  }
}
