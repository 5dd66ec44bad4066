// Policy events in plain Korean for the guardian.

export interface PolicyEvent {
  event_type: string;
  message: string;
  metadata: Record<string, unknown>;
  created_at: string;
}

const TITLES: Record<string, string> = {
  EXIT_AUTH_SUCCEEDED: "보호자 인증으로 Norvik을 종료했습니다",
  EXIT_AUTH_FAILED: "Norvik 종료를 위한 보호자 인증에 실패했습니다",
  CLOCK_TAMPER: "PC 시계가 조작된 것으로 보입니다",
  CLOCK_CHANGED: "PC 시계가 바뀌었습니다",
  TIME_ZONE_CHANGED: "PC 시간대가 바뀌었습니다",
  TAMPER_DETECTED: "Norvik을 우회하려는 시도가 감지되었습니다",
  CLIENT_KILLED: "Norvik이 강제로 종료되었습니다",
  FILE_TAMPERED: "Norvik의 저장 파일이 변경되었습니다",
};

/** A tamper or failure event is shown as a warning. */
export function isWarning(type: string): boolean {
  return /FAIL|TAMPER|KILL|CHANG/.test(type);
}

export function eventTitle(event: Pick<PolicyEvent, "event_type" | "message">): string {
  if (Object.hasOwn(TITLES, event.event_type)) return TITLES[event.event_type] as string;
  // An event this console does not know yet: its own words, or its type.
  return event.message || event.event_type;
}

/** The one detail worth a line: the address typed at an exit attempt, or none. */
export function eventDetail(event: Pick<PolicyEvent, "metadata">): string {
  const email = event.metadata?.email;
  return typeof email === "string" && email ? `입력한 ID: ${email}` : "";
}

export function newestFirst<T extends { created_at: string }>(events: readonly T[]): T[] {
  return [...events].sort((a, b) => b.created_at.localeCompare(a.created_at));
}
