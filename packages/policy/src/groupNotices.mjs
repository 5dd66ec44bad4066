// The program groups in the guardian's words, for the console and the mail
// sender alike (plain JavaScript, so the sender runs it without a build).

const quoted = (name) => (name ? `‘${name}’` : "그룹");

/**
 * One sentence for a group event, without the PC's name:
 * "‘게임’ 사용 시간이 끝났습니다".
 * @param {{ eventType?: string, groupName?: string, program?: string, site?: string, reason?: string }} p
 */
export function groupEventText(p) {
  const group = quoted(p.groupName);
  const subject = p.site || p.program || "프로그램";
  switch (p.eventType) {
    case "PROGRAM_GROUP_LIMIT_REACHED":
      return `${group} 사용 시간이 끝났습니다`;
    case "PROGRAM_BLOCKED":
      return `차단한 ${group}의 ${subject}이(가) 열려 ${p.site ? "잠금 화면으로 가렸습니다" : "닫았습니다"}`;
    case "PROGRAM_ENDED":
      return `차단한 ${group}의 ${subject}을(를) 닫았습니다`;
    case "PROGRAM_RENAMED_MATCH":
      return `이름을 바꾼 ${subject}이(가) ${group}의 프로그램으로 확인되었습니다`;
    case "ALWAYS_ALLOWED_LOCK_BACK":
      return p.reason === "PROBE_UNREADABLE" || p.reason === "CHECK_LATE"
        ? "항상 허용된 프로그램을 쓰는 중에 화면을 확인할 수 없어 다시 잠갔습니다"
        : `항상 허용된 프로그램 대신 ${subject}을(를) 열어 다시 잠갔습니다`;
    default:
      return `프로그램 그룹 기록 (${p.eventType ?? "알 수 없음"})`;
  }
}

/**
 * A group's week: "게임 3시간 20분 / 7시간", "숙제 2시간 (항상 허용)",
 * "게임 30분 (제한 없음)", "차단 목록 (차단)".
 * @param {{ name: string, mode: string, usedMinutes: number, limitMinutes: number | null }} g
 * @param {(minutes: number) => string} formatMinutes
 */
export function groupWeekText(g, formatMinutes) {
  if (g.mode === "blocked") return `${g.name} (차단)`;
  const used = formatMinutes(g.usedMinutes);
  if (g.mode === "always") return `${g.name} ${used} (항상 허용)`;
  if (g.limitMinutes === null || g.limitMinutes === undefined) return `${g.name} ${used} (제한 없음)`;
  return `${g.name} ${used} / ${formatMinutes(g.limitMinutes)}${g.usedMinutes > g.limitMinutes ? " (초과)" : ""}`;
}
