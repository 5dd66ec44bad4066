export interface GroupEventPayload {
  eventType?: string;
  groupName?: string;
  program?: string;
  site?: string;
  reason?: string;
}

export interface GroupWeek {
  name: string;
  mode: string;
  usedMinutes: number;
  limitMinutes: number | null;
}

export function groupEventText(p: GroupEventPayload): string;
export function groupWeekText(g: GroupWeek, formatMinutes: (minutes: number) => string): string;
