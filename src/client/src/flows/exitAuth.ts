// The guardian's sign-in that allows the client to end.
import { isRecord } from "../clientState";
import { logPolicyEvent } from "./policyEvent";
import { pcParams, type FlowContext } from "./context";

export type ExitAuthOutcome = "approved" | "rejected";

/**
 * Signs in and asks the service whether that account is this PC's guardian.
 * The "guardianId" in the PC's own files is not asked: the child can edit it.
 * A wrong password and the right password of another account are both
 * "rejected". Only the e-mail address is reported, never the password.
 */
export async function authenticateExit(ctx: FlowContext, email: string, password: string): Promise<ExitAuthOutcome> {
  const config = ctx.snapshot().config;
  const pcId = config?.pcId;
  // The service counts this PC's attempts and may say to wait; no password is
  // tried then. An answer without a verdict (an older service) lets it through.
  if (config) {
    const { data } = await ctx.call("client_begin_exit_attempt", pcParams(config));
    if (isRecord(data) && data.allowed === false) {
      await logPolicyEvent(ctx, "EXIT_AUTH_THROTTLED", "Exit attempt refused: too many attempts.", {
        email,
        retryAfterSeconds: data.retry_after_seconds,
      });
      return "rejected";
    }
  }
  const result = pcId ? await ctx.signIn(email, password, pcId) : null;
  if (!result || result.error || !result.approved) {
    await logPolicyEvent(ctx, "EXIT_AUTH_FAILED", "Guardian exit authentication failed.", { email });
    return "rejected";
  }
  await logPolicyEvent(ctx, "EXIT_AUTH_SUCCEEDED", "Guardian exit authentication succeeded.", { email });
  return "approved";
}
