// Pairing this PC with a guardian account by a registration code.
import { isRecord, type ClientConfig } from "../clientState";
import type { FlowContext } from "./context";

const CODE_MESSAGES: Record<string, string> = {
  INVALID_CODE: "등록번호를 찾을 수 없습니다. 관리자 페이지에서 새로 생성한 번호를 입력해 주세요.",
  EXPIRED_CODE: "등록번호가 만료되었습니다. 관리자 페이지에서 등록번호를 다시 생성해 주세요.",
  ALREADY_REGISTERED:
    "이미 다른 실행 환경에 연결된 등록번호입니다. 관리자 페이지에서 새 등록번호를 만들거나 DB 재연결 SQL을 실행해 주세요.",
  TOO_MANY_ATTEMPTS: "등록 시도가 너무 많습니다. 잠시 후 다시 시도해 주세요.",
};
const UNCONFIRMED_CODE_TEXT = "등록번호를 확인할 수 없습니다.";

function refusalText(message: unknown): string {
  if (typeof message !== "string" || message === "") return UNCONFIRMED_CODE_TEXT;
  return Object.hasOwn(CODE_MESSAGES, message) ? (CODE_MESSAGES[message] as string) : message;
}

function idText(value: unknown): string | null {
  if (typeof value === "string" && value !== "") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return null;
}

/** The system's zone name, recorded with the PC; from then on only the guardian changes it. */
function systemTimeZone(): string | null {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || null;
  } catch {
    return null;
  }
}

/** Resolves with the new registration, or null when none was made. */
export async function registerPc(ctx: FlowContext, pcName: string, code: string): Promise<ClientConfig | null> {
  ctx.update(() => ({ errorText: "" }));
  let machineId: string;
  try {
    machineId = String(await ctx.access.host.invoke("get_machine_id"));
  } catch {
    return null;
  }
  const { data, error } = await ctx.call("register_pc_client", {
    p_registration_code: code,
    p_pc_name: pcName,
    p_machine_id: machineId,
    p_time_zone: systemTimeZone(),
  });
  if (error) {
    ctx.update(() => ({ errorText: error.message }));
    return null;
  }
  const row: unknown = Array.isArray(data) ? data[0] : data;
  const answer = isRecord(row) ? row : {};
  const pcId = idText(answer.pc_id);
  const guardianId = idText(answer.guardian_id);
  if (answer.success !== true || !pcId || !guardianId) {
    ctx.update(() => ({ errorText: refusalText(answer.message) }));
    return null;
  }
  const config: ClientConfig = { pcId, guardianId, pcName, machineId, registeredAt: ctx.now().toISOString() };
  await ctx.access.writeJson("config.json", config);
  return config;
}
