// Keeping the local policy copy current: the full state synchronisation, the
// guardian's controls as the poll brings them, and the heartbeat.
import { isRecord, normaliseAnswer, type ClientConfig, type ClientState } from "../clientState";
import { dateKey } from "../policy";
import { checkedControls, type DroppedEntry } from "../policyRecords";
import { pcParams, type FlowContext } from "./context";

const NETWORK_ERROR_TEXT = "네트워크 연결이 불안정합니다. 마지막 정책을 유지합니다.";
const STATE_FAILED_TEXT = "클라이언트 상태를 가져오지 못했습니다.";

export async function syncState(ctx: FlowContext, config: ClientConfig): Promise<void> {
  const now = ctx.now();
  const day = dateKey(now, ctx.timeZone());
  const { data, error } = await ctx.call("get_client_state", { ...pcParams(config), p_target_date: day });
  // The registration was lost (or replaced) meanwhile: this answer is no longer its.
  if (ctx.snapshot().config?.pcId !== config.pcId) return;
  if (error) {
    ctx.serviceFailed();
    ctx.update(() => ({ errorText: NETWORK_ERROR_TEXT }));
    await ctx.access.appendLog("State sync failed.", { error: error.message });
    return;
  }
  const checked = normaliseAnswer(data, config.pcId, now, day);
  if ("unusable" in checked) {
    // An answer of the wrong shape is no policy: the last one stays.
    ctx.update(() => ({ errorText: STATE_FAILED_TEXT }));
    reportDropped(ctx, "get_client_state", checked.dropped, checked.unusable);
    return;
  }
  const answer = checked.state;
  reportDropped(ctx, "get_client_state", checked.dropped);
  if (!answer.success) {
    const message = typeof answer.message === "string" && answer.message !== "" ? answer.message : STATE_FAILED_TEXT;
    ctx.update(() => ({ errorText: message }));
    return;
  }
  ctx.serviceAnswered(answer.syncedAt);
  ctx.pushTopic?.(isRecord(data) ? data.pushTopic : null);
  let applied = answer;
  ctx.update((current) => {
    // A slower answer must not bring back controls that a newer one changed.
    applied = isOlder(serviceTime(data), current.state.syncedAt) ? keepNewerControls(answer, current.state) : answer;
    return { errorText: "", state: applied, policyProblem: null, servedThisRun: true };
  });
  await ctx.access.writeJson("policy_cache.json", applied);
}

/** Records left out of a policy copy (or why none could be used) reach the guardian as one event. */
export function reportDropped(ctx: FlowContext, source: string, dropped: DroppedEntry[], unusable?: string): void {
  if (dropped.length === 0 && unusable === undefined) return;
  ctx.report("RECORDS_DROPPED", "Policy records of the wrong shape were left out.", {
    source,
    count: dropped.length,
    // The first few say enough; the event's metadata has a size limit.
    dropped: dropped.slice(0, 10),
    ...(unusable === undefined ? {} : { unusable }),
  });
}

function keepNewerControls(answer: ClientState, newer: ClientState): ClientState {
  const kept: ClientState = { ...answer, syncedAt: newer.syncedAt };
  if (newer.pc === undefined) delete kept.pc;
  else kept.pc = newer.pc;
  return kept;
}

/** The service's own time of an answer, when it gave one. */
function serviceTime(data: unknown): string | null {
  return isRecord(data) && typeof data.syncedAt === "string" ? data.syncedAt : null;
}

/** True when `at` is an instant before `newest`; unreadable times never count as older. */
export function isOlder(at: string | null, newest: string): boolean {
  if (at === null) return false;
  const a = Date.parse(at);
  const b = Date.parse(newest);
  return Number.isFinite(a) && Number.isFinite(b) && a < b;
}

/**
 * The guardian's controls of a poll answer, laid over the policy copy. The
 * caller has checked that the answer is a successful one.
 */
export async function applyControlAnswer(ctx: FlowContext, data: Record<string, unknown>): Promise<void> {
  ctx.serviceAnswered(data.syncedAt);
  if (!isRecord(data.pc)) return;
  const dropped: DroppedEntry[] = [];
  const checked = checkedControls(data.pc, dropped);
  reportDropped(ctx, "client_poll", dropped);
  if ("unusable" in checked || !checked.pc) return;
  const answerPc = checked.pc;
  const syncedAt = data.syncedAt;
  let merged = ctx.snapshot().state;
  let stale = false;
  ctx.update((current) => {
    stale = isOlder(serviceTime(data), current.state.syncedAt);
    if (stale) return {};
    merged = {
      ...current.state,
      pc: { ...(current.state.pc ?? {}), ...answerPc },
      syncedAt: typeof syncedAt === "string" ? syncedAt : current.state.syncedAt,
    };
    return { state: merged };
  });
  if (stale) return;
  await ctx.access.writeJson("policy_cache.json", merged);
}

export async function sendHeartbeat(ctx: FlowContext, config: ClientConfig): Promise<void> {
  // The PC's own clock as it reads, untrusted: the service records one far from its own.
  await ctx.call("client_heartbeat", { ...pcParams(config), p_device_time: new Date().toISOString() });
}
