import type { PolicyReason } from "../policy";

const HEADINGS: Partial<Record<PolicyReason, string>> = {
  OUTSIDE_ALLOWED_WINDOW: "현재는 PC 사용 가능 시간이 아닙니다.",
  DAILY_LIMIT_EXCEEDED: "오늘 사용 가능 시간이 모두 끝났습니다.",
  FORCED_LOCK: "보호자가 잠금 상태로 전환했습니다.",
  STORED_POLICY_UNUSABLE: "저장된 정책을 읽을 수 없어 PC를 잠갔습니다.",
  CLIENT_FAULT: "Norvik에 오류가 생겨 PC를 잠갔습니다.",
};

export function lockHeading(reason: string, siteText: string | null = null): string {
  if (reason === "SITE_NOT_ALLOWED") return siteText ?? "허용되지 않은 사이트입니다.";
  // Own members only: a reason such as "toString" must not find the prototype's.
  return Object.hasOwn(HEADINGS, reason) ? (HEADINGS[reason as PolicyReason] as string) : "사용 가능한 정책이 없습니다.";
}
