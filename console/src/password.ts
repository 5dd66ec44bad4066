// The password rule the service enforces, checked before asking it.
import { PASSWORD_RULE } from "./messages";

export const MIN_PASSWORD_LENGTH = 10;

/** Why a new password (typed twice) cannot be used, or "" when it can. */
export function passwordProblem(password: string, again: string): string {
  if (password.length < MIN_PASSWORD_LENGTH || !/[A-Za-z]/.test(password) || !/[0-9]/.test(password)) return PASSWORD_RULE;
  if (password !== again) return "두 번 입력한 비밀번호가 다릅니다.";
  return "";
}
