// Delivering a report now, or keeping it for the queue flush. The service
// refuses some reports for good (a date or instant outside what it accepts,
// a day already full, an item or program group that is not this PC's or no
// longer exists): sending those again would fail for ever, so they are
// dropped with a log line instead.
import type { QueueFile, SendOutcome } from "../queues";
import type { ServiceResult } from "../service";
import type { FlowContext } from "./context";

const FINAL_REFUSAL = /^(INVALID_[A-Z_]+|[A-Z_]+_OUT_OF_RANGE|USAGE_DAILY_LIMIT_REACHED|CHECKLIST_ITEM_NOT_FOUND|PROGRAM_GROUP_NOT_FOUND)$/;

// The service's answers for a PC it does not know: deleted, never registered,
// or a machine id that is not the one registered (a pc id that is not even an
// id is refused by the database before the procedure runs).
const IDENTITY_REFUSAL = /^(PC_NOT_AUTHORIZED|PC_NOT_FOUND)$|^invalid input syntax for type uuid/;

/** The service refused this PC's identity (as opposed to the network failing). */
export function isIdentityRefusal(message: string): boolean {
  return IDENTITY_REFUSAL.test(message);
}

export function isFinalRefusal(message: string): boolean {
  return FINAL_REFUSAL.test(message);
}

/** Classifies a call's result; a final refusal is logged with the entry it drops. */
export async function outcomeOf(
  ctx: FlowContext,
  file: QueueFile,
  entry: unknown,
  result: ServiceResult,
): Promise<SendOutcome> {
  if (result.error === null) return "sent";
  if (!isFinalRefusal(result.error.message)) return "failed";
  await ctx.access.appendLog("Report refused by the service; dropped.", {
    file,
    error: result.error.message,
    entry,
  });
  return "refused";
}

/** Sends a new report; when that fails it goes to its queue with the same request id. */
export async function deliver(
  ctx: FlowContext,
  file: QueueFile,
  entry: { requestId: string },
  send: () => Promise<ServiceResult>,
): Promise<void> {
  const outcome = await outcomeOf(ctx, file, entry, await send());
  if (outcome === "failed") await ctx.queues.append(file, entry);
}
