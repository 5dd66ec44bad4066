// The control poll: one call answers both the guardian's controls and the
// state of the PC's latest time request. Every 10 s, or every 60 s while the
// service's push is live; then it is also the heartbeat, with the PC's clock.
import { isRecord, type ClientConfig } from "../clientState";
import { pcParams, type FlowContext } from "./context";
import { applyControlAnswer } from "./sync";
import { followRequestAnswer } from "./timeRequest";

/** Resolves true when the request this client follows has just been granted. */
export async function pollService(ctx: FlowContext, config: ClientConfig, asHeartbeat = false): Promise<boolean> {
  const params = asHeartbeat
    ? { ...pcParams(config), p_heartbeat: true, p_device_time: new Date().toISOString() }
    : pcParams(config);
  const { data, error } = await ctx.call("client_poll", params);
  if (error) {
    ctx.serviceFailed();
    return false;
  }
  // An answer without the controls is not the service's poll answer: none of it is taken.
  if (!isRecord(data) || data.success !== true || !isRecord(data.pc)) return false;
  // The registration was lost (or replaced) meanwhile: this answer is no longer its.
  if (ctx.snapshot().config?.pcId !== config.pcId) return false;
  await applyControlAnswer(ctx, data);
  return followRequestAnswer(ctx, data.request);
}
