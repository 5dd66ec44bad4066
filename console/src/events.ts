// Policy events in plain Korean for the guardian: a title, the details that
// matter (how long, how many minutes, the clock's jump, which file) and a
// severity, so tampering stands out from routine notes.
import { formatMinutes } from "./format";

export interface PolicyEvent {
  event_type: string;
  message: string;
  metadata: Record<string, unknown>;
  created_at: string;
  /** The e-mail of the guardian who did it; absent for what the PC reported. */
  byGuardian?: string | null;
}

export type Severity = "warning" | "notice" | "info";

interface Kind {
  title: string;
  severity: Severity;
  detail?: (m: Record<string, unknown>) => string[];
}

const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const text = (v: unknown): string => (typeof v === "string" ? v : "");

/** "3시간 5분", "40초" for a count of seconds. */
export function secondsText(seconds: number): string {
  const s = Math.abs(Math.round(seconds));
  if (s < 60) return `${s}초`;
  return formatMinutes(Math.floor(s / 60));
}

function fileName(path: unknown): string {
  const p = text(path);
  return p.split(/[\\/]/).pop() ?? p;
}

const GROUP_MODES: Record<string, string> = { limit: "하루 제한", always: "항상 허용", blocked: "차단" };

/** The group a guardian's change was about, and what was added or removed. */
function groupLine(m: Record<string, unknown>): string[] {
  return [
    ...(text(m.name) ? [`그룹: ${text(m.name)}`] : []),
    ...(text(m.mode) && Object.hasOwn(GROUP_MODES, text(m.mode)) ? [`규칙: ${GROUP_MODES[text(m.mode)]}`] : []),
    ...(text(m.value) ? [`${m.kind === "site" ? "사이트" : "프로그램"}: ${text(m.value)}`] : []),
  ];
}

const KINDS: Record<string, Kind> = {
  EXIT_AUTH_SUCCEEDED: {
    title: "보호자 인증으로 Norvik을 종료했습니다",
    severity: "info",
    detail: (m) => (text(m.email) ? [`입력한 ID: ${text(m.email)}`] : []),
  },
  EXIT_AUTH_FAILED: {
    title: "Norvik 종료를 위한 보호자 인증에 실패했습니다",
    severity: "warning",
    detail: (m) => (text(m.email) ? [`입력한 ID: ${text(m.email)}`] : []),
  },
  CLIENT_ENDED_WITHOUT_APPROVAL: {
    title: "Norvik이 보호자 승인 없이 꺼져 있었습니다",
    severity: "warning",
    detail: (m) => (num(m.goneSeconds) !== null ? [`꺼져 있던 시간: ${secondsText(num(m.goneSeconds)!)}`] : []),
  },
  CLIENT_KILLED: { title: "Norvik이 강제로 종료되었습니다", severity: "warning" },
  CLOCK_CHANGED: {
    title: "PC 시계가 바뀌었습니다 (바뀐 시계는 믿지 않습니다)",
    severity: "warning",
    detail: (m) => {
      const jump = num(m.jumpSeconds);
      return jump === null ? [] : [`시계가 ${secondsText(jump)} ${jump >= 0 ? "앞으로" : "뒤로"} 움직였습니다`];
    },
  },
  CLOCK_TAMPER: { title: "PC 시계가 조작된 것으로 보입니다", severity: "warning" },
  TIME_ZONE_CHANGED: {
    title: "PC의 표준 시간대가 바뀌었습니다",
    severity: "warning",
    detail: (m) => (text(m.from) || text(m.to) ? [`${text(m.from) || "알 수 없음"} → ${text(m.to) || "알 수 없음"}`] : []),
  },
  TAMPER_DETECTED: { title: "Norvik을 우회하려는 시도가 감지되었습니다", severity: "warning" },
  FILE_TAMPERED: {
    title: "Norvik의 저장 파일이 바뀌었습니다",
    severity: "warning",
    detail: (m) => (text(m.file) ? [`파일: ${fileName(m.file)}`] : []),
  },
  OFFLINE_PERIOD: {
    title: "PC가 인터넷에 연결되지 않은 채 쓰였습니다",
    severity: "notice",
    detail: (m) => {
      const lines: string[] = [];
      if (num(m.offlineSeconds) !== null) lines.push(`연결 끊김: ${secondsText(num(m.offlineSeconds)!)}`);
      if (num(m.minutesUsed) !== null) lines.push(`그동안 사용: ${formatMinutes(num(m.minutesUsed)!)}`);
      return lines;
    },
  },
  REGISTRATION_MISSING: {
    title: "PC의 등록 정보가 없어져 PC가 잠겨 있습니다",
    severity: "warning",
    detail: (m) => [
      m.config === "missing" ? "등록 파일이 없습니다" : m.config === "invalid" ? "등록 파일이 올바르지 않습니다" : "등록 파일을 읽을 수 없습니다",
      "PC를 다시 등록해 주세요",
    ],
  },
  POLICY_CACHE_UNREADABLE: { title: "PC에 저장된 규칙 사본을 읽지 못했습니다", severity: "notice" },
  QUEUE_UNREADABLE: {
    title: "PC에 쌓아 둔 기록 파일을 읽지 못했습니다",
    severity: "notice",
    detail: (m) => (text(m.file) ? [`파일: ${fileName(m.file)}`] : []),
  },
  QUEUE_FILE_SET_ASIDE: {
    title: "읽을 수 없는 기록 파일을 따로 옮겨 두었습니다",
    severity: "notice",
    detail: (m) => (text(m.file) ? [`파일: ${fileName(m.file)}`] : []),
  },
  USAGE_DAILY_LIMIT_REACHED: { title: "오늘 사용 시간을 모두 썼습니다", severity: "info" },
  PROGRAM_GROUP_LIMIT_REACHED: {
    title: "프로그램 그룹의 오늘 사용 시간을 모두 썼습니다",
    severity: "info",
    detail: (m) => [
      ...(text(m.groupName) ? [`그룹: ${text(m.groupName)}`] : []),
      ...(num(m.usedMinutes) !== null ? [`사용: ${formatMinutes(num(m.usedMinutes)!)}`] : []),
    ],
  },
  PROGRAM_BLOCKED: {
    title: "차단한 프로그램이나 사이트를 열었습니다",
    severity: "notice",
    detail: (m) => [
      ...(text(m.groupName) ? [`그룹: ${text(m.groupName)}`] : []),
      ...(text(m.program) || text(m.site) ? [`대상: ${text(m.program) || text(m.site)}`] : []),
    ],
  },
  PROGRAM_ENDED: {
    title: "그룹 규칙에 따라 프로그램을 닫았습니다",
    severity: "notice",
    detail: (m) => [
      ...(text(m.groupName) ? [`그룹: ${text(m.groupName)}`] : []),
      ...(text(m.program) ? [`프로그램: ${fileName(m.program)}`] : []),
      ...(m.reason === "limit" ? ["이유: 그룹 사용 시간이 끝남"] : m.reason === "blocked" ? ["이유: 차단한 그룹"] : []),
      ...(m.forced === true ? ["스스로 닫히지 않아 강제로 끝냈습니다"] : []),
    ],
  },
  PROGRAM_RENAMED_MATCH: {
    title: "이름을 바꾼 프로그램을 알아봤습니다",
    severity: "notice",
    detail: (m) => {
      const file = text(m.fileName) || text(m.file);
      const matched = text(m.matchedName) || text(m.originalName) || text(m.productName);
      return [...(file ? [`파일: ${fileName(file)}`] : []), ...(matched ? [`실제 프로그램: ${matched}`] : []), ...(text(m.groupName) ? [`그룹: ${text(m.groupName)}`] : [])];
    },
  },
  ALWAYS_ALLOWED_LOCK_BACK: {
    title: "항상 허용된 프로그램을 쓰던 중 다시 잠갔습니다",
    severity: "notice",
    detail: (m) => [
      ...(text(m.program) && m.program !== "unknown" ? [`프로그램: ${fileName(m.program)}`] : []),
      ...(text(m.site) ? [`사이트: ${text(m.site)}`] : []),
      ...(m.reason === "RENAMED_PROGRAM" ? ["이름을 바꾼 프로그램이었습니다"] : []),
      ...(m.reason === "PROBE_UNREADABLE" || m.reason === "CHECK_LATE" ? ["화면 맨 앞의 프로그램을 확인할 수 없었습니다"] : []),
    ],
  },
  // What a guardian of the family did.
  FORCED_LOCK_ON: { title: "보호자가 PC를 잠갔습니다", severity: "info" },
  FORCED_LOCK_UNTIL: { title: "보호자가 PC를 잠시 잠갔습니다", severity: "info" },
  FORCED_LOCK_OFF: { title: "보호자가 잠금을 풀었습니다", severity: "info" },
  BONUS_GRANTED: {
    title: "보호자가 사용 시간을 늘렸습니다",
    severity: "info",
    detail: (m) => (num(m.minutes) !== null ? [`추가: ${formatMinutes(num(m.minutes)!)}`] : []),
  },
  SCHEDULE_SET: { title: "보호자가 규칙을 바꿨습니다", severity: "info" },
  SCHEDULE_DELETED: { title: "보호자가 하루 규칙을 지웠습니다", severity: "info" },
  CHECKLIST_ITEM_ADDED: { title: "보호자가 체크리스트 항목을 더했습니다", severity: "info" },
  CHECKLIST_ITEM_RENAMED: { title: "보호자가 체크리스트 항목 이름을 바꿨습니다", severity: "info" },
  CHECKLIST_ITEM_REMOVED: { title: "보호자가 체크리스트 항목을 지웠습니다", severity: "info" },
  TIME_REQUEST_GRANTED: { title: "보호자가 시간 요청을 승인했습니다", severity: "info" },
  TIME_REQUEST_DECLINED: { title: "보호자가 시간 요청을 거절했습니다", severity: "info" },
  PC_RELEASED: { title: "보호자가 PC 연결을 해제했습니다", severity: "notice" },
  PROGRAM_GROUP_CREATED: { title: "보호자가 프로그램 그룹을 만들었습니다", severity: "info", detail: (m) => groupLine(m) },
  PROGRAM_GROUP_RENAMED: { title: "보호자가 프로그램 그룹 이름을 바꿨습니다", severity: "info", detail: (m) => groupLine(m) },
  PROGRAM_GROUP_DELETED: { title: "보호자가 프로그램 그룹을 지웠습니다", severity: "info", detail: (m) => groupLine(m) },
  PROGRAM_GROUP_MODE_SET: { title: "보호자가 프로그램 그룹의 규칙을 바꿨습니다", severity: "info", detail: (m) => groupLine(m) },
  PROGRAM_GROUP_LIMITS_SET: { title: "보호자가 프로그램 그룹의 제한 시간을 바꿨습니다", severity: "info", detail: (m) => groupLine(m) },
  PROGRAM_GROUP_MEMBER_ADDED: { title: "보호자가 프로그램 그룹에 넣었습니다", severity: "info", detail: (m) => groupLine(m) },
  PROGRAM_GROUP_MEMBER_REMOVED: { title: "보호자가 프로그램 그룹에서 뺐습니다", severity: "info", detail: (m) => groupLine(m) },
};

const SEVERITY_NAMES: Record<Severity, string> = { warning: "경고", notice: "알림", info: "정보" };

export function severityOf(type: string): Severity {
  if (Object.hasOwn(KINDS, type)) return KINDS[type]!.severity;
  // A kind this console does not know yet: tamper and failures still warn.
  return /FAIL|TAMPER|KILL|CHANG/.test(type) ? "warning" : "info";
}

export function severityName(type: string): string {
  return SEVERITY_NAMES[severityOf(type)];
}

export function eventTitle(event: Pick<PolicyEvent, "event_type" | "message">): string {
  if (Object.hasOwn(KINDS, event.event_type)) return KINDS[event.event_type]!.title;
  return `알 수 없는 기록 (${event.event_type})`;
}

/** The event's details as short Korean lines; an unknown kind keeps the PC's own words. */
export function eventDetails(event: Pick<PolicyEvent, "event_type" | "message" | "metadata" | "byGuardian">): string[] {
  const kind = Object.hasOwn(KINDS, event.event_type) ? KINDS[event.event_type]! : null;
  const lines = kind ? (kind.detail?.(event.metadata ?? {}) ?? []) : event.message ? [event.message] : [];
  return event.byGuardian ? [...lines, `보호자: ${event.byGuardian}`] : lines;
}

export function newestFirst<T extends { created_at: string }>(events: readonly T[]): T[] {
  return [...events].sort((a, b) => b.created_at.localeCompare(a.created_at));
}
