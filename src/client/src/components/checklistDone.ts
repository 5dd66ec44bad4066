import type { ChecklistItem, ChecklistLog } from "../policy";

/** The log that decides an item's state: its first one in the order received, whatever its date. */
export function firstLogOf(item: ChecklistItem, logs: readonly ChecklistLog[]): ChecklistLog | undefined {
  return logs.find((log) => log.checklist_item_id === item.id);
}

function isItemDone(item: ChecklistItem, logs: readonly ChecklistLog[]): boolean {
  return firstLogOf(item, logs)?.completed === true;
}

export function countDone(items: readonly ChecklistItem[], logs: readonly ChecklistLog[]): number {
  return items.filter((item) => isItemDone(item, logs)).length;
}
