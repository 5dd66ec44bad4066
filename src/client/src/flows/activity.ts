// One sample of the foreground program per five-minute slot.
import type { ClientConfig } from "../clientState";
import { domainFromUrl, fiveMinuteSlot, wallParts } from "../policy";
import type { UsageLogEntry } from "../queues";
import type { ServiceResult } from "../service";
import { randomUuid } from "../uuid";
import { pcParams, type FlowContext } from "./context";
import { deliver } from "./delivery";

interface ActiveWindowInfo {
  processName?: string | null;
  windowTitle?: string | null;
  url?: string | null;
  domain?: string | null;
}

function entryFrom(info: ActiveWindowInfo, now: Date, slot: string): UsageLogEntry {
  const url = info.url ?? null;
  return {
    requestId: randomUuid(),
    loggedAt: now.toISOString(),
    loggedMinute: slot,
    processName: info.processName || "unknown",
    windowTitle: info.windowTitle ?? null,
    url,
    domain: info.domain || domainFromUrl(url),
  };
}

export async function activitySampleStep(ctx: FlowContext, config: ClientConfig): Promise<void> {
  const now = ctx.now();
  const timeZone = ctx.timeZone();
  if (wallParts(now, timeZone).minutes % 5 !== 0) return;
  const slot = fiveMinuteSlot(now, timeZone);
  if (slot === ctx.snapshot().lastSampledSlot) return;
  // Taken before anything can fail, so a failed sample is not retried in its slot.
  ctx.update(() => ({ lastSampledSlot: slot }));

  let info: ActiveWindowInfo;
  try {
    info = (await ctx.access.host.invoke("get_active_window")) ?? {};
  } catch {
    return;
  }
  const entry = entryFrom(info, now, slot);
  await deliver(ctx, "usage_log_queue.json", entry, () => sendUsageLog(ctx, config, entry));
}

/** The service call for one sample, first sent or from its queue (where a missing text means none). */
export function sendUsageLog(ctx: FlowContext, config: ClientConfig, entry: UsageLogEntry): Promise<ServiceResult> {
  return ctx.call("client_insert_usage_log", {
    ...pcParams(config),
    p_logged_at: entry.loggedAt,
    p_logged_minute: entry.loggedMinute,
    p_process_name: entry.processName,
    p_window_title: entry.windowTitle ?? null,
    p_url: entry.url ?? null,
    p_domain: entry.domain ?? null,
    p_request_id: entry.requestId,
  });
}
