// Reporting a policy event (the guardian sign-in results) to the service, or
// to the local log when there is no registration or the service refuses it.
import { randomUuid } from "../uuid";
import { pcParams, type FlowContext } from "./context";

export async function logPolicyEvent(
  ctx: FlowContext,
  eventType: string,
  message: string,
  metadata: Record<string, unknown>,
): Promise<void> {
  const config = ctx.snapshot().config;
  if (!config) {
    await ctx.access.appendLog(message, metadata);
    return;
  }
  const { error } = await ctx.call("client_log_policy_event", {
    ...pcParams(config),
    p_event_type: eventType,
    p_message: message,
    p_metadata: metadata,
    p_request_id: randomUuid(),
  });
  if (error) await ctx.access.appendLog(message, { ...metadata, rpcError: error.message });
}
