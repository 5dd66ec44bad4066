// The service's answers in the guardian's words.

export const SIGN_IN_FAILED = "이메일 또는 비밀번호가 올바르지 않습니다.";
export const NOT_A_GUARDIAN = "보호자 계정이 아닙니다. 보호자로 등록된 계정으로 로그인해 주세요.";
export const SESSION_EXPIRED = "로그인이 만료되었습니다. 다시 로그인해 주세요.";
export const NETWORK_FAILED = "서비스에 연결할 수 없습니다. 인터넷 연결을 확인하고 다시 시도해 주세요.";

const SERVICE_MESSAGES: Record<string, string> = {
  PC_NOT_FOUND: "이 PC를 찾을 수 없습니다. 목록을 새로 고쳐 주세요.",
  INVALID_PC_NAME: "PC 이름은 1자에서 100자 사이로 입력해 주세요.",
  INVALID_WINDOW: "시간대가 올바르지 않습니다.",
  INVALID_WINDOWS: "시간대가 올바르지 않습니다.",
  INVALID_TIME_ZONE: "표준 시간대가 올바르지 않습니다. 목록에서 골라 주세요.",
  INVALID_DAILY_LIMIT: "하루 사용 시간은 0분에서 1440분 사이로 입력해 주세요.",
  INVALID_BONUS_MINUTES: "추가 시간은 1분에서 1440분 사이로 입력해 주세요.",
  INVALID_TITLE: "항목 이름은 1자에서 200자 사이로 입력해 주세요.",
  CHECKLIST_ITEM_NOT_FOUND: "체크리스트 항목을 찾을 수 없습니다.",
  TIME_REQUEST_NOT_FOUND: "시간 요청을 찾을 수 없습니다.",
  TIME_REQUEST_ANSWERED: "이미 답한 시간 요청입니다.",
};

/** True for the answers that mean the signed-in account is no guardian. */
export function isNotGuardian(message: string): boolean {
  return /NOT_A_GUARDIAN|NOT_GUARDIAN|permission denied/i.test(message);
}

/** True for the answers that mean the sign-in has run out. */
export function isSessionGone(message: string): boolean {
  return /NOT_AUTHENTICATED|JWT expired|JWSError|Invalid authorization|invalid JWT/i.test(message);
}

export function isNetworkFailure(message: string): boolean {
  return /Failed to fetch|NetworkError|fetch failed|Load failed/i.test(message);
}

export function signInMessage(message: string): string {
  if (isNetworkFailure(message)) return NETWORK_FAILED;
  // A wrong password and an unknown address get one answer, so the form
  // does not tell which addresses have accounts.
  return SIGN_IN_FAILED;
}

export function serviceMessage(message: string): string {
  if (isNetworkFailure(message)) return NETWORK_FAILED;
  if (isNotGuardian(message)) return NOT_A_GUARDIAN;
  if (isSessionGone(message)) return SESSION_EXPIRED;
  if (Object.hasOwn(SERVICE_MESSAGES, message)) return SERVICE_MESSAGES[message] as string;
  return `요청을 처리하지 못했습니다. (${message})`;
}
