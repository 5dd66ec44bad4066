// A scriptable stand-in for the backend service: every call recorded, each
// procedure answered by a handler (success with null by default).
import type { ProcedureName, Procedures, Service, ServiceResult, SignInResult } from "../service";

export interface ServiceCall {
  name: ProcedureName;
  params: Record<string, unknown>;
  /** Set once answered: whether the answer was an error. */
  failed?: boolean;
}

type Handler<K extends ProcedureName> = (params: Procedures[K]) => ServiceResult | Promise<ServiceResult>;

export interface FakeService extends Service {
  readonly calls: ServiceCall[];
  on<K extends ProcedureName>(name: K, handler: Handler<K>): void;
  /** Every procedure fails with this message (null restores the handlers). */
  goOffline(message: string | null): void;
  /** The account the next sign-ins succeed as, and whether the service calls it this PC's guardian. */
  signInAs(userId: string | null, guardsPc?: boolean): void;
  readonly signIns: Array<{ email: string; pcId: string }>;
  callsOf<K extends ProcedureName>(name: K): Array<Procedures[K]>;
}

export const ok = (data: unknown = null): ServiceResult => ({ data, error: null });
export const fail = (message: string): ServiceResult => ({ data: null, error: { message } });

export function createFakeService(): FakeService {
  const handlers = new Map<ProcedureName, (params: never) => ServiceResult | Promise<ServiceResult>>();
  let offline: string | null = null;
  let signedInUser: string | null = null;
  let approves = true;

  const service: FakeService = {
    calls: [],
    signIns: [],
    async call(name, params) {
      const call: ServiceCall = { name, params: structuredClone(params) as Record<string, unknown> };
      service.calls.push(call);
      const handler = handlers.get(name);
      const result = offline !== null ? fail(offline) : handler ? await handler(params as never) : ok();
      call.failed = result.error !== null;
      return result;
    },
    async signIn(email, _password, pcId): Promise<SignInResult> {
      service.signIns.push({ email, pcId });
      return signedInUser
        ? { userId: signedInUser, approved: approves, error: null }
        : { userId: null, approved: false, error: { message: "Invalid login credentials" } };
    },
    on(name, handler) {
      handlers.set(name, handler);
    },
    goOffline(message) {
      offline = message;
    },
    signInAs(userId, guardsPc = true) {
      signedInUser = userId;
      approves = guardsPc;
    },
    callsOf(name) {
      return service.calls.filter((c) => c.name === name).map((c) => c.params) as never;
    },
  };
  return service;
}
