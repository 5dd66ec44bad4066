// The backend service: its remote procedures and the guardian's password
// sign-in. Procedure calls always carry the public key; a sign-in happens on a
// client of its own that keeps no session, so a guardian's token never ends
// up on the shared client (a sign-in there would make every later call run as
// whoever signed in last).
import { createClient } from "@supabase/supabase-js";
import { serviceSettings, type ServiceSettings } from "./buildSettings";
import { checkServiceKey } from "./serviceKey";

interface PcParams {
  p_pc_id: string;
  p_machine_id: string;
}

/** Reports carry the id they were first sent with; the service records each id once. */
interface ReportParams {
  p_request_id?: string;
}

export interface Procedures {
  register_pc_client: { p_registration_code: string; p_pc_name: string; p_machine_id: string; p_time_zone: string | null };
  get_client_state: PcParams & { p_target_date: string };
  get_client_control_state: PcParams;
  client_heartbeat: PcParams;
  client_increment_usage_daily: PcParams & ReportParams & { p_usage_date: string; p_minutes: number };
  client_insert_usage_log: PcParams &
    ReportParams & {
    p_logged_at: string;
    p_logged_minute: string;
    p_process_name: string;
    p_window_title: string | null;
    p_url: string | null;
    p_domain: string | null;
  };
  client_complete_checklist: PcParams &
    ReportParams & { p_checklist_item_id: string; p_target_date: string; p_completed: boolean };
  client_log_policy_event: PcParams &
    ReportParams & { p_event_type: string; p_message: string; p_metadata: Record<string, unknown> };
  client_request_time: PcParams & { p_request_id: string; p_request_date: string; p_minutes: number; p_message: string };
  client_get_time_request: PcParams;
}

export type ProcedureName = keyof Procedures;

export interface ServiceError {
  message: string;
}

export type ServiceResult = { data: unknown; error: null } | { data: null; error: ServiceError };

/**
 * `approved`: the service confirmed that the signed-in account is the guardian
 * of the PC named at sign-in. Nothing on the PC decides this.
 */
export type SignInResult =
  | { userId: string; approved: boolean; error: null }
  | { userId: null; approved: false; error: ServiceError };

export interface Service {
  call<K extends ProcedureName>(name: K, params: Procedures[K]): Promise<ServiceResult>;
  signIn(email: string, password: string, pcId: string): Promise<SignInResult>;
}

let signInCount = 0;

const NO_SESSION = { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false } as const;

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

function failure(error: unknown): { data: null; error: ServiceError } {
  return { data: null, error: { message: messageOf(error) } };
}

export interface ServiceOptions extends ServiceSettings {
  /** For tests: the HTTP transport; the page's fetch otherwise. */
  fetch?: typeof fetch;
  /** How long one call may take before it counts as failed. */
  timeoutMs?: number;
}

export const SERVICE_TIMEOUT_MS = 15_000;

/**
 * A transport whose requests end after `timeoutMs`: a hung call would
 * otherwise hold a queue's turn (and its entries) for good.
 */
export function withTimeout(transport: typeof fetch, timeoutMs: number): typeof fetch {
  return (input, init = {}) => {
    const controller = new AbortController();
    const outer = init.signal;
    const abortFromOuter = () => controller.abort(outer?.reason);
    if (outer?.aborted) controller.abort(outer.reason);
    else outer?.addEventListener("abort", abortFromOuter, { once: true });
    const timer = setTimeout(
      () => controller.abort(new Error(`Service call timed out after ${timeoutMs} ms.`)),
      timeoutMs,
    );
    return transport(input, { ...init, signal: controller.signal }).finally(() => {
      clearTimeout(timer);
      outer?.removeEventListener("abort", abortFromOuter);
    });
  };
}

/** Makes the service client; throws a ServiceKeyError for a key the PC must not hold. */
export function createSupabaseService(options: ServiceOptions): Service {
  checkServiceKey(options.key);
  const transport = options.fetch ?? ((input, init) => fetch(input, init));
  const global = { fetch: withTimeout(transport, options.timeoutMs ?? SERVICE_TIMEOUT_MS) };
  const client = createClient(options.url, options.key, {
    auth: { ...NO_SESSION, storageKey: "norvik-service" },
    global,
  });

  // Asked as the signed-in account with a plain request: the token is used for
  // this one question and never handed to a client that keeps it.
  async function guardsPc(token: string, pcId: string): Promise<boolean> {
    const send = options.fetch ?? fetch;
    const response = await send(`${options.url.replace(/\/+$/, "")}/rest/v1/rpc/guardian_is_pc_guardian`, {
      method: "POST",
      headers: {
        apikey: options.key,
        Authorization: `Bearer ${token}`,
        "Content-Type": "application/json",
        "Content-Profile": "public",
      },
      body: JSON.stringify({ p_pc_id: pcId }),
    });
    if (!response.ok) return false;
    const answer: unknown = await response.json();
    return answer === true;
  }

  return {
    async call(name, params) {
      try {
        // The schema is not generated here, so the answer's data stays unknown.
        const answer: { data: unknown; error: unknown } = await client.rpc(name, params);
        return answer.error ? failure(answer.error) : { data: answer.data, error: null };
      } catch (error) {
        return failure(error);
      }
    },
    async signIn(email, password, pcId) {
      // A fresh client per attempt, dropped afterwards: its session serves only
      // the service's answer whether this account guards this PC.
      const auth = createClient(options.url, options.key, {
        auth: { ...NO_SESSION, storageKey: `norvik-exit-auth-${++signInCount}` },
        global,
      });
      try {
        const { data, error } = await auth.auth.signInWithPassword({ email, password });
        if (error) return { userId: null, approved: false, error: { message: error.message } };
        const id = data.user?.id;
        if (!id) return { userId: null, approved: false, error: { message: "no user in sign-in answer" } };
        const token = data.session?.access_token;
        return { userId: id, approved: token ? await guardsPc(token, pcId) : false, error: null };
      } catch (error) {
        return { userId: null, approved: false, error: { message: messageOf(error) } };
      }
    },
  };
}

let pageService: Service | undefined;

/** The one service client of this page, made on first use from the build settings. */
export function getService(): Service {
  pageService ??= createSupabaseService(serviceSettings());
  return pageService;
}
