// One Korean mail per batch of notifications for one guardian (or one
// invitation for its invitee): a subject that says what is inside, and a
// plain-text body with every item, its time in the family's zone, and where
// to act on it in the console.
import { groupEventText, groupWeekText } from "../../packages/policy/src/groupNotices.mjs";

const KIND_NAMES = {
  time_request: "시간 요청",
  tamper: "우회 시도",
  offline: "연결 끊김",
  weekly_report: "주간 보고서",
  invitation: "가족 초대",
  program_group: "프로그램 그룹",
};

// Tamper events by type, as the console names them.
const EVENT_TITLES = {
  CLOCK_CHANGED: "PC 시계가 바뀌었습니다",
  TIME_ZONE_CHANGED: "PC의 표준 시간대가 바뀌었습니다",
  CLIENT_ENDED_WITHOUT_APPROVAL: "Norvik이 보호자 승인 없이 꺼져 있었습니다",
  CLIENT_KILLED: "Norvik이 강제로 종료되었습니다",
  EXIT_AUTH_FAILED: "Norvik 종료를 위한 보호자 인증에 실패했습니다",
  REGISTRATION_MISSING: "PC의 등록 정보가 없어졌습니다",
  FILE_TAMPERED: "Norvik의 저장 파일이 바뀌었습니다",
  TAMPER_DETECTED: "Norvik을 우회하려는 시도가 감지되었습니다",
  SERVICE_SAW_GAP: "쓰는 시간에 PC의 연락이 끊겼습니다",
  SERVICE_SAW_CLOCK_SKEW: "PC 시계가 서비스 시계와 크게 다릅니다",
};

export function formatMinutes(total) {
  const minutes = Math.max(0, Math.round(Number(total) || 0));
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  if (h === 0) return `${m}분`;
  return m === 0 ? `${h}시간` : `${h}시간 ${m}분`;
}

const WEEKDAYS = ["일", "월", "화", "수", "목", "금", "토"];

/**
 * "12월 16일 (수) 오후 3:05" in the zone. Only numbers are taken from the
 * platform's time zone data; the words are written here, so the text does not
 * depend on how much locale data the Node build carries.
 */
export function timeIn(iso, zone) {
  const parts = new Intl.DateTimeFormat("en-US", {
    timeZone: zone,
    year: "numeric",
    month: "numeric",
    day: "numeric",
    hour: "numeric",
    minute: "2-digit",
    hourCycle: "h23",
  }).formatToParts(new Date(iso));
  const get = (type) => Number(parts.find((p) => p.type === type)?.value ?? 0);
  const [y, m, d, h, min] = [get("year"), get("month"), get("day"), get("hour") % 24, get("minute")];
  const weekday = WEEKDAYS[new Date(Date.UTC(y, m - 1, d)).getUTCDay()];
  const hour12 = h % 12 === 0 ? 12 : h % 12;
  return `${m}월 ${d}일 (${weekday}) ${h < 12 ? "오전" : "오후"} ${hour12}:${String(min).padStart(2, "0")}`;
}

/** "12/14 (월)" for a date key. */
function shortDate(key) {
  const [y, m, d] = key.split("-").map(Number);
  const weekday = WEEKDAYS[new Date(Date.UTC(y, m - 1, d)).getUTCDay()];
  return `${m}/${d} (${weekday})`;
}

function weekLabel(monday) {
  const [y, m, d] = monday.split("-").map(Number);
  const end = new Date(Date.UTC(y, m - 1, d + 6));
  return `${m}월 ${d}일 – ${end.getUTCMonth() + 1}월 ${end.getUTCDate()}일`;
}

function itemLines(item, zone) {
  const p = item.payload ?? {};
  const pc = item.pcName ?? "PC";
  const at = timeIn(item.createdAt, zone);
  switch (item.kind) {
    case "time_request":
      return [
        `· ${at} — ${pc}: ${formatMinutes(p.requestedMinutes)} 더 쓰고 싶어요`,
        ...(p.message ? [`  “${String(p.message)}”`] : []),
      ];
    case "tamper":
      return [`· ${at} — ${pc}: ${EVENT_TITLES[p.eventType] ?? `알 수 없는 기록 (${p.eventType})`}`];
    case "program_group":
      return [`· ${at} — ${pc}: ${groupEventText(p)}`];
    case "offline":
      return [`· ${at} — ${pc}: 쓰는 시간인데 ${formatMinutes(p.minutes)} 넘게 연결되지 않았습니다`];
    default:
      return [`· ${at} — ${KIND_NAMES[item.kind] ?? item.kind}`];
  }
}

function reportLines(report) {
  const lines = [`■ ${report.pcName} — ${weekLabel(report.weekStart)}`];
  const diff = report.totalMinutes - report.previousTotalMinutes;
  const compare = diff === 0 ? "지난주와 같음" : `지난주보다 ${formatMinutes(Math.abs(diff))} ${diff > 0 ? "많음" : "적음"}`;
  lines.push(`이번 주 ${formatMinutes(report.totalMinutes)} (${compare})`);
  for (const day of report.days ?? []) {
    const allowed = day.allowedMinutes === null || day.allowedMinutes === undefined ? "규칙 없음" : formatMinutes(day.allowedMinutes);
    lines.push(`  ${shortDate(day.date)}  ${formatMinutes(day.usedMinutes)} / ${allowed}`);
  }
  if (report.topPrograms?.length) {
    lines.push(`많이 쓴 프로그램: ${report.topPrograms.map((t) => `${t.name} ${formatMinutes(t.minutes)}`).join(", ")}`);
  }
  if (report.groups?.length) {
    lines.push("프로그램 그룹:");
    for (const group of report.groups) lines.push(`  ${groupWeekText(group, formatMinutes)}`);
  }
  const r = report.timeRequests ?? { asked: 0, granted: 0, grantedMinutes: 0 };
  lines.push(`시간 요청 ${r.asked}번 중 ${r.granted}번 승인 (${formatMinutes(r.grantedMinutes)} 추가)`);
  const c = report.checklist ?? { done: 0, total: 0 };
  lines.push(`체크리스트 ${c.done}/${c.total} 완료`);
  lines.push(report.tamperEvents?.length ? `우회 시도 ${report.tamperEvents.length}건` : "우회 시도 없음");
  return lines;
}

function subjectOf(batch) {
  const items = batch.items ?? [];
  if (items.length === 1) {
    const [item] = items;
    if (item.kind === "invitation") return `${item.payload?.invitedBy ?? "보호자"}님이 Norvik 가족에 초대했습니다`;
    if (item.kind === "weekly_report") return `Norvik 주간 보고서 · ${weekLabel(item.payload?.weekStart ?? "")}`;
    if (item.kind === "time_request") return `[Norvik] ${item.pcName ?? "PC"}: ${formatMinutes(item.payload?.requestedMinutes)} 시간 요청`;
    if (item.kind === "tamper") return `[Norvik] ${item.pcName ?? "PC"}: 우회 시도가 의심됩니다`;
    if (item.kind === "offline") return `[Norvik] ${item.pcName ?? "PC"}: 오래 연결되지 않았습니다`;
    if (item.kind === "program_group") return `[Norvik] ${item.pcName ?? "PC"}: ${groupEventText(item.payload ?? {})}`;
  }
  const counts = new Map();
  for (const item of items) counts.set(item.kind, (counts.get(item.kind) ?? 0) + 1);
  const summary = [...counts].map(([kind, n]) => `${KIND_NAMES[kind] ?? kind} ${n}건`).join(", ");
  return `[Norvik] 알림 ${items.length}건: ${summary}`;
}

/**
 * The mail for one batch from `norvik_sender_take_mails`. Every batch is
 * written in Korean (the only language the service offers so far; a family's
 * `language` of another value falls back to it), with times in `timeZone`.
 */
export function renderMail(batch, consoleUrl) {
  const zone = batch.timeZone || "Asia/Seoul";
  const items = batch.items ?? [];
  const base = (consoleUrl ?? "").replace(/\/+$/, "");
  const body = [];
  const invitation = items.find((i) => i.kind === "invitation");
  if (invitation) {
    const p = invitation.payload ?? {};
    body.push(
      `${p.invitedBy ?? "보호자"}님이 ${p.familyName ? `‘${p.familyName}’ ` : ""}가족의 보호자로 초대했습니다.`,
      "초대를 수락하면 그 가족의 PC를 함께 보고 규칙을 관리합니다.",
      "",
      `초대 수락: ${p.link ?? ""}`,
      "",
      p.expiresAt ? `이 초대는 ${timeIn(p.expiresAt, zone)}까지 유효합니다.` : "",
      "계정이 없으면 링크를 연 뒤 이 주소로 가입해 주세요. 모르는 사람의 초대라면 이 메일을 무시해 주세요.",
    );
    return { to: batch.email, subject: subjectOf(batch), text: body.filter((l, i, a) => l !== "" || a[i - 1] !== "").join("\n") };
  }
  const events = items.filter((i) => i.kind !== "weekly_report");
  if (events.length) {
    body.push(`새 알림 ${events.length}건 (시간은 ${zone} 기준):`, "");
    for (const item of events) body.push(...itemLines(item, zone));
    body.push("");
    if (events.some((i) => i.kind === "time_request")) body.push("시간 요청은 콘솔에서 승인하거나 거절할 수 있습니다.");
    if (base) body.push(`콘솔에서 보기: ${base}/#/notifications`);
    body.push("");
  }
  for (const item of items.filter((i) => i.kind === "weekly_report")) {
    body.push(`지난 한 주 (${weekLabel(item.payload?.weekStart ?? "")})의 주간 보고서입니다.`, "");
    for (const report of item.payload?.reports ?? []) body.push(...reportLines(report), "");
    if (base) body.push(`콘솔에서 보기와 인쇄: ${base}/#/`);
    body.push("");
  }
  body.push("—", "Norvik 보호자 콘솔의 ‘알림’에서 메일로 받을 알림을 고를 수 있습니다.");
  return { to: batch.email, subject: subjectOf(batch), text: body.join("\n") };
}
