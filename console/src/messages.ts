// The service's answers in the guardian's words.

export const SIGN_IN_FAILED = "이메일 또는 비밀번호가 올바르지 않습니다.";
export const NOT_A_GUARDIAN = "보호자 계정이 아닙니다. 보호자로 등록된 계정으로 로그인해 주세요.";
export const SESSION_EXPIRED = "로그인이 만료되었습니다. 다시 로그인해 주세요.";
export const EMAIL_NOT_CONFIRMED = "가입 확인 메일의 링크를 아직 열지 않았습니다. 메일을 확인해 주세요.";
export const LINK_EXPIRED = "링크가 만료되었거나 이미 사용되었습니다. 다시 요청해 주세요.";
export const PASSWORD_RULE = "비밀번호는 10자 이상으로, 글자와 숫자를 함께 넣어 주세요.";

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
  LEAVE_FAMILY_FIRST: "이미 다른 가족의 보호자입니다. 그 가족에서 먼저 나간 뒤 초대를 받아 주세요.",
  LAST_GUARDIAN: "가족의 마지막 보호자는 나갈 수 없습니다. 먼저 다른 보호자를 초대해 주세요.",
  INVITATION_NOT_FOUND: "초대를 찾을 수 없습니다. 이미 받았거나 취소된 초대입니다.",
  INVITATION_EXPIRED: "초대가 만료되었습니다. 보낸 보호자에게 다시 초대해 달라고 해 주세요.",
  INVITATION_EMAIL_MISMATCH: "이 초대는 다른 이메일 주소로 보낸 것입니다. 초대받은 주소로 로그인해 주세요.",
  INVALID_EMAIL: "이메일 주소가 올바르지 않습니다.",
  ALREADY_MEMBER: "이미 이 가족의 보호자입니다.",
  ALREADY_INVITED: "이미 이 주소로 보낸 초대가 있습니다.",
  MEMBER_NOT_FOUND: "이 보호자를 찾을 수 없습니다. 목록을 새로 고쳐 주세요.",
  PROGRAM_GROUP_NOT_FOUND: "이 프로그램 그룹을 찾을 수 없습니다. 목록을 새로 고쳐 주세요.",
  PROGRAM_GROUP_NAME_TAKEN: "이 PC에 같은 이름의 그룹이 이미 있습니다.",
  INVALID_GROUP_NAME: "그룹 이름은 1자에서 40자 사이로 입력해 주세요.",
  INVALID_GROUP_MODE: "그룹의 규칙을 다시 골라 주세요.",
  INVALID_LIMITS: "요일별 제한 시간이 올바르지 않습니다.",
  INVALID_WEEKDAY: "요일이 올바르지 않습니다.",
  INVALID_PROGRAM_MEMBER: "프로그램은 minecraft.exe처럼 실행 파일 이름으로 입력해 주세요.",
  INVALID_SITE_MEMBER: "사이트는 youtube.com처럼 주소의 이름 부분만 입력해 주세요.",
  PROGRAM_MEMBER_IN_OTHER_GROUP: "이 프로그램이나 사이트는 이미 다른 그룹에 있습니다. 그 그룹에서 먼저 빼 주세요.",
  TOO_MANY_PROGRAM_GROUPS: "한 PC에는 그룹을 50개까지 만들 수 있습니다.",
  TOO_MANY_PROGRAM_MEMBERS: "한 그룹에는 프로그램과 사이트를 200개까지 넣을 수 있습니다.",
};

const AUTH_MESSAGES: Record<string, string> = {
  weak_password: PASSWORD_RULE,
  over_email_send_rate_limit: "메일을 방금 보냈습니다. 1분 뒤에 다시 요청해 주세요.",
  over_request_rate_limit: "요청이 너무 많습니다. 잠시 뒤에 다시 시도해 주세요.",
  validation_failed: "이메일 주소가 올바르지 않습니다.",
  signup_disabled: "지금은 새 계정을 만들 수 없습니다.",
  same_password: "지금 비밀번호와 다른 비밀번호를 정해 주세요.",
  otp_expired: LINK_EXPIRED,
  session_not_found: SESSION_EXPIRED,
  bad_jwt: SESSION_EXPIRED,
};

/** Sign-up, reset and password answers of the auth service in the guardian's words. */
export function authMessage(code: string, message: string): string {
  if (isNetworkFailure(message)) return NETWORK_FAILED;
  if (Object.hasOwn(AUTH_MESSAGES, code)) return AUTH_MESSAGES[code] as string;
  return `요청을 처리하지 못했습니다. (${message || code})`;
}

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

export function signInMessage(message: string, code?: string): string {
  if (isNetworkFailure(message)) return NETWORK_FAILED;
  // Only the right password hears this, so it tells a stranger nothing.
  if (code === "email_not_confirmed") return EMAIL_NOT_CONFIRMED;
  // A wrong password and an unknown address get one answer, so the form
  // does not tell which addresses have accounts.
  return SIGN_IN_FAILED;
}

export function serviceMessage(message: string): string {
  if (isNetworkFailure(message)) return NETWORK_FAILED;
  if (isNotGuardian(message)) return NOT_A_GUARDIAN;
  if (isSessionGone(message)) return SESSION_EXPIRED;
  if (Object.hasOwn(SERVICE_MESSAGES, message)) return SERVICE_MESSAGES[message] as string;
  // Codes may come with words after them ("LAST_GUARDIAN: ...").
  const code = /^([A-Z_]+)\b/.exec(message)?.[1];
  if (code && Object.hasOwn(SERVICE_MESSAGES, code)) return SERVICE_MESSAGES[code] as string;
  return `요청을 처리하지 못했습니다. (${message})`;
}
