// Ticking a checklist item on or off for today.
import type { ClientConfig } from "../clientState";
import { dateKey, type ChecklistItem, type ChecklistLog } from "../policy";
import type { ChecklistQueueEntry } from "../queues";
import type { ServiceResult } from "../service";
import { randomUuid } from "../uuid";
import { pcParams, type FlowContext } from "./context";
import { deliver } from "./delivery";

function mergeLog(logs: ChecklistLog[], log: ChecklistLog): ChecklistLog[] {
  const same = (l: ChecklistLog) => l.checklist_item_id === log.checklist_item_id && l.target_date === log.target_date;
  return logs.some(same) ? logs.map((l) => (same(l) ? { ...l, ...log } : l)) : [...logs, log];
}

export async function toggleChecklistItem(
  ctx: FlowContext,
  config: ClientConfig,
  item: Pick<ChecklistItem, "id">,
  completed: boolean,
): Promise<void> {
  const now = ctx.now();
  const key = dateKey(now, ctx.timeZone());
  const log: ChecklistLog = {
    id: randomUuid(),
    checklist_item_id: item.id,
    pc_id: config.pcId,
    target_date: key,
    completed,
    completed_at: completed ? now.toISOString() : null,
  };
  // Memory only; the next synchronisation brings the service's own logs.
  ctx.update((current) => ({
    state: { ...current.state, checklistLogs: mergeLog(current.state.checklistLogs, log) },
  }));
  const entry: ChecklistQueueEntry = { requestId: randomUuid(), checklistItemId: item.id, targetDate: key, completed };
  await deliver(ctx, "checklist_queue.json", entry, () => sendChecklist(ctx, config, entry));
}

/** The service call for one tick, first sent or from its queue. */
export function sendChecklist(
  ctx: FlowContext,
  config: ClientConfig,
  entry: ChecklistQueueEntry,
): Promise<ServiceResult> {
  return ctx.call("client_complete_checklist", {
    ...pcParams(config),
    p_checklist_item_id: entry.checklistItemId,
    p_target_date: entry.targetDate,
    p_completed: entry.completed,
    p_request_id: entry.requestId,
  });
}
