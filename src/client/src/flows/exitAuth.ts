// The guardian's sign-in that allows the client to end.
import { logPolicyEvent } from "./policyEvent";
import type { FlowContext } from "./context";

export type ExitAuthOutcome = "approved" | "rejected";

/**
 * Signs in and compares the user with the registered guardian. A wrong
 * password and the right password of another account are both "rejected".
 * Only the e-mail address is reported, never the password.
 */
export async function authenticateExit(ctx: FlowContext, email: string, password: string): Promise<ExitAuthOutcome> {
  const { userId } = await ctx.signIn(email, password);
  const guardianId = ctx.snapshot().config?.guardianId;
  if (!userId || !guardianId || userId !== guardianId) {
    await logPolicyEvent(ctx, "EXIT_AUTH_FAILED", "Guardian exit authentication failed.", { email });
    return "rejected";
  }
  await logPolicyEvent(ctx, "EXIT_AUTH_SUCCEEDED", "Guardian exit authentication succeeded.", { email });
  return "approved";
}
