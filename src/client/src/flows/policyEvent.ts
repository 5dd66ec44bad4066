// Reporting a policy event (guardian sign-in results and signs of tampering)
// to the service. An event the service does not take, or one made before the
// PC is registered, waits in its queue like every other report, and is also
// written to the local log.
import type { PolicyEventEntry } from "../queues";
import { randomUuid } from "../uuid";
import { pcParams, type FlowContext } from "./context";
import { deliver } from "./delivery";

export async function logPolicyEvent(
  ctx: FlowContext,
  eventType: string,
  message: string,
  metadata: Record<string, unknown>,
  requestId: string = randomUuid(),
): Promise<void> {
  const config = ctx.snapshot().config;
  // Sent late, an event carries when it happened; its id makes a resend the same event.
  const entry: PolicyEventEntry = {
    requestId,
    eventType,
    message,
    metadata: { ...metadata, occurredAt: ctx.now().toISOString() },
  };
  if (!config) {
    await ctx.access.appendLog(message, metadata);
    await ctx.queues.append("policy_event_queue.json", entry);
    return;
  }
  await deliver(ctx, "policy_event_queue.json", entry, async () => {
    const result = await ctx.call("client_log_policy_event", {
      ...pcParams(config),
      p_event_type: eventType,
      p_message: message,
      p_metadata: metadata,
      p_request_id: entry.requestId,
    });
    if (result.error) await ctx.access.appendLog(message, { ...metadata, rpcError: result.error.message });
    return result;
  });
}
