// What every flow gets from the controller: host access, the offline queues,
// the service, and read/write access to the controller's state.
import type { ControllerState } from "../controllerState";
import type { HostAccess } from "../hostAccess";
import type { QueueStore } from "../queues";
import type { ProcedureName, Procedures, ServiceResult, SignInResult } from "../service";

export type StateChange = Partial<Omit<ControllerState, "decision">>;

export interface FlowContext {
  access: HostAccess;
  queues: QueueStore;
  /** Never throws: a client that cannot be made or a transport failure is an error result. */
  call<K extends ProcedureName>(name: K, params: Procedures[K]): Promise<ServiceResult>;
  signIn(email: string, password: string, pcId: string): Promise<SignInResult>;
  /** The trusted instant (the service's time carried forward), never the PC's clock alone. */
  now(): Date;
  /** The zone the guardian recorded for this PC, or null for the system's own. */
  timeZone(): string | null;
  /** A state or control answer arrived; `syncedAt` is the service's time. */
  serviceAnswered(syncedAt: unknown): void;
  /** A state or control call failed. */
  serviceFailed(): void;
  /** The push topic of a state answer just taken from the service (never one read from disk). */
  pushTopic?(topic: unknown): void;
  /** Reports a policy event in the background; its failure is the controller's to handle. */
  report(eventType: string, message: string, metadata: Record<string, unknown>): void;
  snapshot(): ControllerState;
  update(change: (current: ControllerState) => StateChange): void;
}

export function pcParams(config: { pcId: string; machineId: string }) {
  return { p_pc_id: config.pcId, p_machine_id: config.machineId };
}
