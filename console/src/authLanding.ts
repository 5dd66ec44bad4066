// What a mail's link brings back: the auth service returns the browser to the
// console with the session (or why it failed) in the address's fragment,
// where the console's own pages also live. Read once at start, then dropped
// from the address so the tokens do not stay in the history.
import type { Session } from "./api";
import { LINK_EXPIRED } from "./messages";

export type AuthLanding =
  | { kind: "session"; type: string; accessToken: string; refreshToken: string; session?: Session }
  | { kind: "error"; message: string };

export function readAuthLanding(hash: string): AuthLanding | null {
  const params = new URLSearchParams(hash.replace(/^#/, ""));
  if (params.has("error") || params.has("error_code")) return { kind: "error", message: LINK_EXPIRED };
  const accessToken = params.get("access_token");
  const refreshToken = params.get("refresh_token");
  if (!accessToken || !refreshToken) return null;
  return { kind: "session", type: params.get("type") ?? "", accessToken, refreshToken };
}

/** The invitation a sign-up link returns to ("?invite=TOKEN"), if any. */
export function invitationInSearch(search: string): string | null {
  const token = new URLSearchParams(search).get("invite");
  return token && /^[A-Za-z0-9_-]{16,200}$/.test(token) ? token : null;
}

/** The console's own address, without fragment or query: where mail links return. */
export function consoleAddress(location: Pick<Location, "origin" | "pathname">): string {
  return `${location.origin}${location.pathname}`;
}
