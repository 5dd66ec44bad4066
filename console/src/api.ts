// The console's calls to the service: sign-in with a stored, refreshed
// session, and the guardian procedures. Every failure comes back as one
// Korean sentence; a run-out sign-in also tells the app to go to sign-in.
// The auth and REST clients on their own rather than the whole platform
// client: the console needs neither realtime nor storage nor functions, and
// leaving them out keeps the bundle small.
import { AuthClient } from "@supabase/auth-js";
import { PostgrestClient } from "@supabase/postgrest-js";
import { authMessage, isNotGuardian, isSessionGone, serviceMessage, signInMessage } from "./messages";
import { readAuthLanding, type AuthLanding } from "./authLanding";
import type { NotificationItem } from "./notifications";
import type { WeeklyReport } from "./report";
import type { SavedSchedule, DayRule } from "./rules";
import type { ActivityRow, BonusRow, UsageRow } from "./usage";
import type { PolicyEvent } from "./events";
import type { GroupLimit, GroupMode, GroupUsageRow, MemberKind, ProgramGroup, ProgramSuggestion } from "./programGroups";

export interface TimeRequest {
  id: string;
  pc_id: string;
  request_date: string;
  requested_minutes: number;
  message: string;
  status: "pending" | "granted" | "declined";
  granted_minutes: number | null;
  created_at: string;
  answered_at: string | null;
  /** The e-mail of the guardian who answered. */
  answeredBy?: string | null;
}

export interface FamilyMember {
  guardianId: string;
  email: string;
  joinedAt: string;
  isSelf: boolean;
}

export interface Invitation {
  id: string;
  email: string;
  createdAt: string;
  expiresAt: string;
}

export interface Family {
  id: string;
  name: string;
  members: FamilyMember[];
  invitations: Invitation[];
}

export interface PcSummary {
  id: string;
  name: string;
  forced_lock: boolean;
  /** The end of a timed guardian lock; null: until switched off. */
  forced_lock_until?: string | null;
  registered_at: string;
  last_seen_at: string | null;
  time_zone?: string | null;
  /** The PC's own today, in the zone the service keeps for it. */
  today?: string;
  time_zone_confirmed?: boolean;
  proposed_time_zone?: string | null;
  usage_date: string;
  used_minutes: number;
  schedule_enabled: boolean | null;
  daily_limit_minutes: number | null;
  bonus_minutes: number;
  pending_request: TimeRequest | null;
}

export interface ChecklistEntry {
  id: string;
  title: string;
  description: string | null;
  weekdays: number[] | null;
  sort_order: number;
  completed: boolean | null;
  completed_at: string | null;
}

export interface RegistrationCode {
  code: string;
  expires_at: string;
}

export type Result<T> = { ok: true; value: T } | { ok: false; message: string; signedOut: boolean };

export interface Session {
  email: string;
  userId: string;
}

export interface ConsoleApi {
  /** The stored sign-in; "expired" when one was stored but could not be renewed. */
  currentSession(): Promise<Session | "expired" | null>;
  /** Called when the stored session ends without the guardian signing out. */
  onSessionLost(listener: () => void): () => void;
  signIn(email: string, password: string): Promise<Result<Session>>;
  signOut(): Promise<void>;
  /** Without a date, each PC is shown for its own today. */
  overview(date?: string): Promise<Result<PcSummary[]>>;
  createCode(): Promise<Result<RegistrationCode>>;
  renamePc(pcId: string, name: string): Promise<Result<unknown>>;
  deletePc(pcId: string): Promise<Result<unknown>>;
  setTimeZone(pcId: string, zone: string): Promise<Result<PcSummary>>;
  /** Takes the zone the PC proposed at registration as its own. */
  confirmTimeZone(pcId: string): Promise<Result<PcSummary>>;
  listSchedules(pcId: string): Promise<Result<SavedSchedule[]>>;
  setSchedule(pcId: string, rule: DayRule): Promise<Result<SavedSchedule>>;
  addBonus(pcId: string, date: string, minutes: number): Promise<Result<unknown>>;
  setForcedLock(pcId: string, locked: boolean): Promise<Result<{ forced_lock: boolean }>>;
  setForcedLockUntil(pcId: string, until: string): Promise<Result<{ forced_lock: boolean }>>;
  deleteSchedule(pcId: string, weekday: number): Promise<Result<unknown>>;
  /** The service's clock, so "now" for a PC is not this device's clock. */
  serviceTime(): Promise<Result<{ now: string }>>;
  /** Without a date: the PC's own today. */
  listChecklist(pcId: string, date?: string): Promise<Result<ChecklistEntry[]>>;
  addChecklistItem(pcId: string, title: string, sortOrder: number): Promise<Result<unknown>>;
  renameChecklistItem(itemId: string, title: string): Promise<Result<unknown>>;
  removeChecklistItem(itemId: string): Promise<Result<unknown>>;
  reorderChecklist(pcId: string, itemIds: string[]): Promise<Result<unknown>>;
  usage(pcId: string, from: string, to: string): Promise<Result<UsageRow[]>>;
  bonuses(pcId: string, from: string, to: string): Promise<Result<BonusRow[]>>;
  activity(pcId: string, limit: number): Promise<Result<ActivityRow[]>>;
  events(pcId: string, limit: number): Promise<Result<PolicyEvent[]>>;
  timeRequests(pcId: string): Promise<Result<TimeRequest[]>>;
  answerRequest(requestId: string, grant: boolean, minutes?: number): Promise<Result<TimeRequest>>;

  /** A new account; "confirm" when the mail must be confirmed first. `returnTo`: where its link leads. */
  signUp(email: string, password: string, returnTo: string): Promise<Result<"confirm" | Session>>;
  requestPasswordReset(email: string, returnTo: string): Promise<Result<unknown>>;
  setPassword(password: string): Promise<Result<unknown>>;
  /** The session (or the failure) a mail's link brought back in the address; null when none. */
  takeAuthLanding(hash: string): Promise<AuthLanding | null>;

  family(): Promise<Result<Family>>;
  invite(email: string): Promise<Result<{ invitationId: string; expiresAt: string }>>;
  acceptInvitation(token: string): Promise<Result<{ familyId: string }>>;
  cancelInvitation(invitationId: string): Promise<Result<unknown>>;
  removeMember(guardianId: string): Promise<Result<unknown>>;
  releasePc(pcId: string): Promise<Result<unknown>>;

  notifications(limit: number): Promise<Result<NotificationItem[]>>;
  unreadCount(): Promise<Result<number>>;
  markRead(ids: number[] | null): Promise<Result<unknown>>;
  mailKinds(): Promise<Result<string[]>>;
  setMailKinds(kinds: string[]): Promise<Result<unknown>>;

  /** `weekStart`: the Monday, YYYY-MM-DD. */
  weeklyReport(pcId: string, weekStart: string): Promise<Result<WeeklyReport>>;

  programGroups(pcId: string): Promise<Result<ProgramGroup[]>>;
  createProgramGroup(pcId: string, name: string, mode: GroupMode): Promise<Result<ProgramGroup>>;
  renameProgramGroup(groupId: string, name: string): Promise<Result<ProgramGroup>>;
  deleteProgramGroup(groupId: string): Promise<Result<unknown>>;
  setProgramGroupMode(groupId: string, mode: GroupMode): Promise<Result<ProgramGroup>>;
  setProgramGroupLimits(groupId: string, limits: GroupLimit[]): Promise<Result<ProgramGroup>>;
  addProgramMember(groupId: string, kind: MemberKind, value: string): Promise<Result<ProgramGroup>>;
  removeProgramMember(groupId: string, kind: MemberKind, value: string): Promise<Result<ProgramGroup>>;
  /** What the PC used in the last 14 days, most used first. */
  programSuggestions(pcId: string): Promise<Result<ProgramSuggestion[]>>;
  programUsage(pcId: string, from: string, to: string): Promise<Result<GroupUsageRow[]>>;
}

export interface ApiOptions {
  url: string;
  key: string;
}

const STORAGE_KEY = "norvik-console-session";

export function createConsoleApi({ url, key }: ApiOptions): ConsoleApi {
  // Read before the client starts, which drops a session it cannot renew.
  const hadStoredSession = typeof localStorage !== "undefined" && localStorage.getItem(STORAGE_KEY) !== null;
  const base = url.replace(/\/+$/, "");
  const auth = new AuthClient({
    url: `${base}/auth/v1`,
    headers: { apikey: key, Authorization: `Bearer ${key}` },
    storageKey: STORAGE_KEY,
    persistSession: true,
    autoRefreshToken: true,
    detectSessionInUrl: false,
  });
  // As the platform client does: the signed-in guardian's token when there
  // is a session, the publishable key otherwise.
  const authorizedFetch: typeof fetch = async (input, init) => {
    const headers = new Headers(init?.headers);
    if (!headers.has("apikey")) headers.set("apikey", key);
    if (!headers.has("Authorization")) {
      const { data } = await auth.getSession();
      headers.set("Authorization", `Bearer ${data.session?.access_token ?? key}`);
    }
    return fetch(input, { ...init, headers });
  };
  const rest = new PostgrestClient(`${base}/rest/v1`, { headers: {}, fetch: authorizedFetch });
  const client = { auth, rpc: (name: string, params: Record<string, unknown>) => rest.rpc(name, params) };
  const lostListeners = new Set<() => void>();
  let signingOut = false;

  client.auth.onAuthStateChange((event) => {
    if (event === "SIGNED_OUT" && !signingOut) for (const listener of lostListeners) listener();
  });

  async function call<T>(name: string, params: Record<string, unknown> = {}): Promise<Result<T>> {
    try {
      const { data, error } = await client.rpc(name, params);
      if (!error) return { ok: true, value: data as T };
      const gone = isSessionGone(error.message) || isNotGuardian(error.message);
      if (isSessionGone(error.message)) await dropSession();
      return { ok: false, message: serviceMessage(error.message), signedOut: gone };
    } catch (error) {
      return { ok: false, message: serviceMessage(error instanceof Error ? error.message : String(error)), signedOut: false };
    }
  }

  async function dropSession(): Promise<void> {
    signingOut = true;
    try {
      await client.auth.signOut({ scope: "local" });
    } finally {
      signingOut = false;
    }
  }

  async function authCall<T>(run: () => Promise<{ data: T; error: { message: string; code?: string } | null } | { data: unknown; error: { message: string; code?: string } }>): Promise<Result<T>> {
    try {
      const { data, error } = await run();
      if (error) return { ok: false, message: authMessage(error.code ?? "", error.message), signedOut: false };
      return { ok: true, value: data as T };
    } catch (error) {
      return { ok: false, message: authMessage("", error instanceof Error ? error.message : String(error)), signedOut: false };
    }
  }

  const sessionOf = (user: { id: string; email?: string }): Session => ({ email: user.email ?? "", userId: user.id });

  return {
    async currentSession() {
      const { data } = await client.auth.getSession();
      const user = data.session?.user;
      if (user) return { email: user.email ?? "", userId: user.id };
      return hadStoredSession ? "expired" : null;
    },
    onSessionLost(listener) {
      lostListeners.add(listener);
      return () => lostListeners.delete(listener);
    },
    async signIn(email, password) {
      try {
        const { data, error } = await client.auth.signInWithPassword({ email: email.trim(), password });
        if (error || !data.user) return { ok: false, message: signInMessage(error?.message ?? "", error?.code), signedOut: true };
        // The guardian's own zone, from this browser, unless one is set: it
        // decides the day of PCs whose zone the guardian has not confirmed.
        void call("guardian_set_own_time_zone", { p_time_zone: browserTimeZone(), p_only_if_unset: true });
        return { ok: true, value: { email: data.user.email ?? email, userId: data.user.id } };
      } catch (error) {
        return { ok: false, message: signInMessage(error instanceof Error ? error.message : ""), signedOut: true };
      }
    },
    signOut: dropSession,
    overview: (date) => call("guardian_pcs_overview", date ? { p_date: date } : {}),
    createCode: () => call("guardian_create_registration_code"),
    renamePc: (pcId, name) => call("guardian_rename_pc", { p_pc_id: pcId, p_name: name }),
    deletePc: (pcId) => call("guardian_delete_pc", { p_pc_id: pcId }),
    setTimeZone: (pcId, zone) => call("guardian_set_time_zone", { p_pc_id: pcId, p_time_zone: zone }),
    confirmTimeZone: (pcId) => call("guardian_confirm_time_zone", { p_pc_id: pcId }),
    listSchedules: (pcId) => call("guardian_list_schedules", { p_pc_id: pcId }),
    setSchedule: (pcId, rule) =>
      call("guardian_set_schedule", {
        p_pc_id: pcId,
        p_weekday: rule.weekday,
        p_enabled: rule.enabled,
        p_daily_limit_minutes: rule.dailyLimitMinutes,
        p_windows: rule.windows,
      }),
    addBonus: (pcId, date, minutes) =>
      call("guardian_add_bonus_minutes", { p_pc_id: pcId, p_bonus_date: date, p_bonus_minutes: minutes }),
    setForcedLock: (pcId, locked) => call("guardian_set_forced_lock", { p_pc_id: pcId, p_forced_lock: locked }),
    setForcedLockUntil: (pcId, until) => call("guardian_set_forced_lock_until", { p_pc_id: pcId, p_until: until }),
    deleteSchedule: (pcId, weekday) => call("guardian_delete_schedule", { p_pc_id: pcId, p_weekday: weekday }),
    serviceTime: () => call("guardian_service_time"),
    listChecklist: (pcId, date) =>
      call("guardian_list_checklist", date ? { p_pc_id: pcId, p_target_date: date } : { p_pc_id: pcId }),
    addChecklistItem: (pcId, title, sortOrder) =>
      call("guardian_add_checklist_item", { p_pc_id: pcId, p_title: title, p_sort_order: sortOrder }),
    renameChecklistItem: (itemId, title) => call("guardian_rename_checklist_item", { p_item_id: itemId, p_title: title }),
    removeChecklistItem: (itemId) => call("guardian_remove_checklist_item", { p_item_id: itemId }),
    reorderChecklist: (pcId, itemIds) => call("guardian_reorder_checklist", { p_pc_id: pcId, p_item_ids: itemIds }),
    usage: (pcId, from, to) => call("guardian_get_usage", { p_pc_id: pcId, p_from: from, p_to: to }),
    bonuses: (pcId, from, to) => call("guardian_list_bonus_times", { p_pc_id: pcId, p_from: from, p_to: to }),
    activity: (pcId, limit) => call("guardian_get_activity", { p_pc_id: pcId, p_limit: limit }),
    events: (pcId, limit) => call("guardian_get_policy_events", { p_pc_id: pcId, p_limit: limit }),
    timeRequests: (pcId) => call("guardian_list_time_requests", { p_pc_id: pcId }),
    answerRequest: (requestId, grant, minutes) =>
      call("guardian_answer_time_request", {
        p_request_id: requestId,
        p_grant: grant,
        ...(minutes !== undefined ? { p_minutes: minutes } : {}),
      }),

    async signUp(email, password, returnTo) {
      const result = await authCall(() =>
        client.auth.signUp({ email: email.trim(), password, options: { emailRedirectTo: returnTo } }),
      );
      if (!result.ok) return result;
      const { session, user } = result.value;
      if (session && user) return { ok: true, value: sessionOf(user) };
      return { ok: true, value: "confirm" };
    },
    requestPasswordReset: (email, returnTo) =>
      authCall(() => client.auth.resetPasswordForEmail(email.trim(), { redirectTo: returnTo })),
    setPassword: (password) => authCall(() => client.auth.updateUser({ password })),
    async takeAuthLanding(hash) {
      const landing = readAuthLanding(hash);
      if (!landing || landing.kind === "error") return landing;
      const { data, error } = await client.auth.setSession({ access_token: landing.accessToken, refresh_token: landing.refreshToken });
      if (error || !data.user) return { kind: "error", message: authMessage("otp_expired", "") };
      return { ...landing, session: sessionOf(data.user) };
    },

    family: () => call("guardian_get_family"),
    invite: (email) => call("guardian_invite", { p_email: email.trim() }),
    acceptInvitation: (token) => call("guardian_accept_invitation", { p_token: token }),
    cancelInvitation: (invitationId) => call("guardian_cancel_invitation", { p_invitation_id: invitationId }),
    removeMember: (guardianId) => call("guardian_remove_member", { p_guardian_id: guardianId }),
    releasePc: (pcId) => call("guardian_release_pc", { p_pc_id: pcId }),

    notifications: (limit) => call("guardian_list_notifications", { p_limit: limit }),
    unreadCount: () => call("guardian_unread_notification_count"),
    markRead: (ids) => call("guardian_mark_notifications_read", { p_ids: ids }),
    async mailKinds() {
      const result = await call<{ mailKinds?: string[]; mail_kinds?: string[] } | string[]>("guardian_get_notification_settings");
      if (!result.ok) return result;
      const v = result.value;
      return { ok: true, value: Array.isArray(v) ? v : (v?.mailKinds ?? v?.mail_kinds ?? []) };
    },
    setMailKinds: (kinds) => call("guardian_set_notification_settings", { p_mail_kinds: kinds }),

    weeklyReport: (pcId, weekStart) => call("guardian_weekly_report", { p_pc_id: pcId, p_week_start: weekStart }),

    programGroups: (pcId) => call("guardian_list_program_groups", { p_pc_id: pcId }),
    createProgramGroup: (pcId, name, mode) => call("guardian_create_program_group", { p_pc_id: pcId, p_name: name, p_mode: mode }),
    renameProgramGroup: (groupId, name) => call("guardian_rename_program_group", { p_group_id: groupId, p_name: name }),
    deleteProgramGroup: (groupId) => call("guardian_delete_program_group", { p_group_id: groupId }),
    setProgramGroupMode: (groupId, mode) => call("guardian_set_program_group_mode", { p_group_id: groupId, p_mode: mode }),
    setProgramGroupLimits: (groupId, limits) => call("guardian_set_program_group_limits", { p_group_id: groupId, p_limits: limits }),
    addProgramMember: (groupId, kind, value) =>
      call("guardian_add_program_group_member", { p_group_id: groupId, p_kind: kind, p_value: value }),
    removeProgramMember: (groupId, kind, value) =>
      call("guardian_remove_program_group_member", { p_group_id: groupId, p_kind: kind, p_value: value }),
    programSuggestions: (pcId) => call("guardian_program_suggestions", { p_pc_id: pcId }),
    programUsage: (pcId, from, to) => call("guardian_get_program_usage", { p_pc_id: pcId, p_from: from, p_to: to }),
  };
}

function browserTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    return "UTC";
  }
}

export function buildSettings(): ApiOptions {
  return {
    url: import.meta.env.NORVIK_SERVICE_URL || "http://127.0.0.1:54321",
    key: import.meta.env.NORVIK_SERVICE_KEY || "sb_publishable_NorvikLocalDevelopmentOnly_Key1",
  };
}
