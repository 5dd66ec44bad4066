// The backend service: its remote procedures (REST "rpc" calls) and the
// guardian's password sign-in, spoken directly over fetch: the page needs
// these two requests and nothing else of the service's client libraries.
// Procedure calls always carry the public key; a sign-in's token is read for
// the user's id and dropped, so it never ends up on later calls (they would
// otherwise run as whoever signed in last).
import { serviceSettings, type ServiceSettings } from "./buildSettings";
import { checkServiceKey } from "./serviceKey";

/** Every device call may carry the PC's hardware identity; a PC bound to one answers only calls with it. */
type DeviceParams = {
  p_hardware_id?: string;
};

type PcParams = DeviceParams & {
  p_pc_id: string;
  p_machine_id: string;
};

/** Reports carry the id they were first sent with; the service records each id once. */
interface ReportParams {
  p_request_id?: string;
}

export interface Procedures {
  register_pc_client: DeviceParams & {
    p_registration_code: string;
    p_pc_name: string;
    p_machine_id: string;
    p_time_zone: string | null;
  };
  get_client_state: PcParams & { p_target_date: string };
  client_poll: PcParams & { p_device_time?: string; p_heartbeat?: boolean };
  client_heartbeat: PcParams & { p_device_time?: string };
  client_increment_usage_daily: PcParams & ReportParams & { p_usage_date: string; p_minutes: number };
  client_increment_group_usage: PcParams &
    ReportParams & { p_usage_date: string; p_group_id: string; p_seconds: number };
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
  client_begin_exit_attempt: PcParams;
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

type Body = { kind: "empty" } | { kind: "json"; value: unknown } | { kind: "text"; text: string };

async function readBody(response: Response): Promise<Body> {
  const text = await response.text();
  if (text === "") return { kind: "empty" };
  try {
    return { kind: "json", value: JSON.parse(text) as unknown };
  } catch {
    return { kind: "text", text };
  }
}

function field(value: unknown, name: string): unknown {
  return typeof value === "object" && value !== null ? (value as Record<string, unknown>)[name] : undefined;
}

/** The first of the named members that holds text; a body that is not JSON is its own message. */
function bodyMessage(body: Body, names: string[]): string | undefined {
  if (body.kind === "text") return body.text;
  if (body.kind === "empty") return undefined;
  for (const name of names) {
    const value = field(body.value, name);
    if (typeof value === "string") return value;
  }
  return undefined;
}

/** A transport failure as the service's libraries word it: "TypeError: Failed to fetch". */
function transportMessage(error: unknown): string {
  if (error instanceof Error) return `${error.name || "FetchError"}: ${error.message}`;
  return `FetchError: ${messageOf(error)}`;
}

function fallbackMessage(response: Response): string {
  return `${response.status} ${response.statusText}`.trim();
}

/** Makes the service client; throws a ServiceKeyError for a key the PC must not hold. */
export function createSupabaseService(options: ServiceOptions): Service {
  checkServiceKey(options.key);
  const transport = withTimeout(
    options.fetch ?? ((input, init) => fetch(input, init)),
    options.timeoutMs ?? SERVICE_TIMEOUT_MS,
  );
  const base = options.url.replace(/\/+$/, "");
  const keyHeaders = { apikey: options.key, Authorization: `Bearer ${options.key}` };

  // Asked as the signed-in account with a plain request: the token is used for
  // this one question and never handed to a client that keeps it.
  async function guardsPc(token: string, pcId: string): Promise<boolean> {
    const response = await transport(`${base}/rest/v1/rpc/guardian_is_pc_guardian`, {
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
      let response: Response;
      try {
        response = await transport(`${base}/rest/v1/rpc/${encodeURIComponent(name)}`, {
          method: "POST",
          headers: { ...keyHeaders, "Content-Type": "application/json", "Content-Profile": "public" },
          body: JSON.stringify(params),
        });
      } catch (error) {
        return failure(transportMessage(error));
      }
      try {
        const body = await readBody(response);
        if (response.ok) {
          // A procedure without a result answers 204 and no body.
          if (body.kind === "empty") return { data: null, error: null };
          if (body.kind === "json") return { data: body.value, error: null };
        }
        return failure(bodyMessage(body, ["message"]) ?? fallbackMessage(response));
      } catch (error) {
        return failure(transportMessage(error));
      }
    },
    async signIn(email, password, pcId) {
      let response: Response;
      try {
        response = await transport(`${base}/auth/v1/token?grant_type=password`, {
          method: "POST",
          headers: { ...keyHeaders, "Content-Type": "application/json;charset=UTF-8", "X-Supabase-Api-Version": "2024-01-01" },
          body: JSON.stringify({ email, password }),
        });
      } catch (error) {
        return { userId: null, approved: false, error: { message: messageOf(error) } };
      }
      try {
        const body = await readBody(response);
        if (!response.ok) {
          const message = bodyMessage(body, ["msg", "message", "error_description", "error"]);
          return { userId: null, approved: false, error: { message: message ?? fallbackMessage(response) } };
        }
        // Only a complete session counts as signed in; its token serves the
        // one question below and is not kept.
        const value = body.kind === "json" ? body.value : undefined;
        const id = field(field(value, "user"), "id");
        const token = field(value, "access_token");
        const complete = token && field(value, "refresh_token") && field(value, "expires_in");
        if (!complete || typeof token !== "string" || typeof id !== "string" || !id) {
          return { userId: null, approved: false, error: { message: "no user in sign-in answer" } };
        }
        return { userId: id, approved: await guardsPc(token, pcId), error: null };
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
