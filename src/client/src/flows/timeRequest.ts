// The child's request for more time: sent now or queued for later, and its
// answer picked up by the poll.
import { isRecord, type ClientConfig } from "../clientState";
import type { TimeRequestState } from "../controllerState";
import { dateKey } from "../policy";
import type { TimeRequestQueueEntry } from "../queues";
import { randomUuid } from "../uuid";
import { pcParams, type FlowContext } from "./context";
import { isFinalRefusal } from "./delivery";

export const TIME_REQUEST_MINUTES = [15, 30, 60] as const;
export const TIME_REQUEST_MESSAGE_MAX = 200;
export const LIMIT_REACHED_TEXT = "오늘은 더 이상 시간을 요청할 수 없습니다.";

/** The service's request record as this client keeps it, or null when it is not one. */
export function requestFromAnswer(value: unknown): TimeRequestState | null {
  if (!isRecord(value) || typeof value.id !== "string") return null;
  const status = value.status;
  if (status !== "pending" && status !== "granted" && status !== "declined") return null;
  const minutes = typeof value.requested_minutes === "number" ? value.requested_minutes : 0;
  const granted = typeof value.granted_minutes === "number" ? value.granted_minutes : null;
  return { id: value.id, minutes, status, grantedMinutes: granted };
}

export async function requestTime(ctx: FlowContext, config: ClientConfig, minutes: number, message: string): Promise<void> {
  const entry: TimeRequestQueueEntry = {
    requestId: randomUuid(),
    requestDate: dateKey(ctx.now(), ctx.timeZone()),
    minutes,
    message: message.trim().slice(0, TIME_REQUEST_MESSAGE_MAX),
  };
  // Shown as waiting at once; an answer of the service may replace it.
  ctx.update(() => ({
    timeRequest: { id: entry.requestId, minutes, status: "pending", grantedMinutes: null },
    timeRequestDialogOpen: false,
    timeRequestError: "",
  }));
  const { data, error } = await ctx.call("client_request_time", {
    ...pcParams(config),
    p_request_id: entry.requestId,
    p_request_date: entry.requestDate,
    p_minutes: entry.minutes,
    p_message: entry.message,
  });
  if (error) {
    // Refused for good (a date or amount the service does not take): sending it
    // again would fail for ever, so it is dropped instead of queued.
    if (isFinalRefusal(error.message)) dropRequest(ctx, entry.requestId);
    else await ctx.queues.append("time_request_queue.json", entry);
    return;
  }
  applyRequestAnswer(ctx, entry.requestId, data);
}

/** Stops following a request the service will never take, so it does not wait for ever. */
function dropRequest(ctx: FlowContext, requestId: string): void {
  ctx.update((current) => (current.timeRequest?.id === requestId ? { timeRequest: null } : {}));
}

/** A refusal of the service: the one that is already open is followed instead, or the request is dropped. */
function applyRequestAnswer(ctx: FlowContext, requestId: string, data: unknown): void {
  const answer = isRecord(data) ? data : {};
  // Only a plain refusal ends the request; anything else leaves it waiting.
  if (answer.success !== false) return;
  const open = requestFromAnswer(answer.request);
  ctx.update((current) => {
    if (current.timeRequest?.id !== requestId) return {};
    if (open) return { timeRequest: open };
    return {
      timeRequest: null,
      timeRequestError: answer.message === "REQUEST_LIMIT_REACHED" ? LIMIT_REACHED_TEXT : "",
    };
  });
}

export async function sendQueuedTimeRequest(ctx: FlowContext, config: ClientConfig, entry: TimeRequestQueueEntry) {
  const result = await ctx.call("client_request_time", {
    ...pcParams(config),
    p_request_id: entry.requestId,
    p_request_date: entry.requestDate,
    p_minutes: entry.minutes,
    p_message: entry.message,
  });
  if (!result.error) applyRequestAnswer(ctx, entry.requestId, result.data);
  else if (isFinalRefusal(result.error.message)) dropRequest(ctx, entry.requestId);
  return result;
}

/**
 * The PC's latest request as the poll brings it. Returns true when the one
 * this client follows has just been granted, so that the caller synchronises
 * at once and the bonus lifts a limit lock without waiting for the next
 * cycle. With no request followed (after a start), an open one found is
 * followed from now on.
 */
export function followRequestAnswer(ctx: FlowContext, answer: unknown): boolean {
  const latest = requestFromAnswer(answer);
  if (!latest) return false;
  let granted = false;
  ctx.update((current) => {
    const followed = current.timeRequest;
    if (!followed) return latest.status === "pending" ? { timeRequest: latest } : {};
    // A request still in the offline queue is not at the service yet.
    if (followed.id !== latest.id || followed.status !== "pending") return {};
    granted = latest.status === "granted";
    return latest.status === "pending" ? {} : { timeRequest: latest };
  });
  return granted;
}
