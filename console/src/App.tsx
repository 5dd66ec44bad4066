import { useCallback, useEffect, useRef, useState } from "react";
import type { ConsoleApi, Session } from "./api";
import { consoleAddress, invitationInSearch } from "./authLanding";
import { SESSION_EXPIRED } from "./messages";
import { confirmLeaving } from "./unsaved";
import { parseRoute, routeHash, type Route } from "./route";
import { useNotificationFeed } from "./useNotificationFeed";
import { FamilyPage } from "./screens/FamilyPage";
import { ForgotPasswordPage } from "./screens/ForgotPasswordPage";
import { InvitePage } from "./screens/InvitePage";
import { NotificationsPage } from "./screens/NotificationsPage";
import { PasswordPage } from "./screens/PasswordPage";
import { PcListPage } from "./screens/PcListPage";
import { PcPage } from "./screens/PcPage";
import { SignInPage } from "./screens/SignInPage";
import { SignUpPage } from "./screens/SignUpPage";
import { TopBar } from "./components/TopBar";

type AuthState = { kind: "loading" } | { kind: "out"; notice: string } | { kind: "in"; session: Session; welcome: string };

/** Replaces the address without a new history entry (drops a link's tokens). */
function replaceAddress(route: Route): void {
  window.history.replaceState(null, "", `${window.location.pathname}${routeHash(route)}`);
}

export function App({ api }: { api: ConsoleApi }) {
  const [auth, setAuth] = useState<AuthState>({ kind: "loading" });
  const [route, setRoute] = useState<Route>(() => parseRoute(window.location.hash));
  // The invitation being answered while signed out, so that a sign-up started
  // from it returns to it from the confirmation mail.
  const pendingInvite = useRef<string | null>(null);
  const shownHash = useRef(routeHash(route));
  useEffect(() => {
    shownHash.current = routeHash(route);
  }, [route]);
  if (route.page === "invite") pendingInvite.current = route.token;

  useEffect(() => {
    let live = true;
    void (async () => {
      // A mail's link returns here with a session (or its failure) in the
      // fragment, and after a sign-up from an invitation with "?invite=".
      const invite = invitationInSearch(window.location.search);
      const landing = await api.takeAuthLanding(window.location.hash);
      if (!live) return;
      if (landing || invite) {
        const next: Route = invite
          ? { page: "invite", token: invite }
          : landing?.kind === "session" && landing.type === "recovery"
            ? { page: "password" }
            : landing
              ? { page: "pcs" }
              : parseRoute(window.location.hash);
        replaceAddress(next);
        setRoute(next);
      }
      if (landing?.kind === "error") {
        setAuth({ kind: "out", notice: landing.message });
        return;
      }
      if (landing?.kind === "session" && landing.session) {
        const welcome = landing.type === "signup" ? "가입을 확인했습니다. 이제 PC를 추가할 수 있습니다." : "";
        setAuth({ kind: "in", session: landing.session, welcome });
        return;
      }
      const session = await api.currentSession();
      if (!live) return;
      if (session === "expired") setAuth({ kind: "out", notice: SESSION_EXPIRED });
      else setAuth(session ? { kind: "in", session, welcome: "" } : { kind: "out", notice: "" });
    })();
    const stop = api.onSessionLost(() => setAuth({ kind: "out", notice: SESSION_EXPIRED }));
    // The browser's back and forward buttons move the address before anyone is asked: with unsaved
    // edits the address goes back to the page still shown unless the guardian agrees to drop them.
    const onHash = () => {
      if (!confirmLeaving()) {
        window.history.pushState(null, "", shownHash.current);
        return;
      }
      setRoute(parseRoute(window.location.hash));
    };
    window.addEventListener("hashchange", onHash);
    return () => {
      live = false;
      stop();
      window.removeEventListener("hashchange", onHash);
    };
  }, [api]);

  const go = useCallback((next: Route) => {
    window.location.hash = routeHash(next);
  }, []);
  // The top bar's moves ask before dropping unsaved edits, as the page's own do.
  const goTo = useCallback(
    (next: Route) => {
      if (confirmLeaving()) go(next);
    },
    [go],
  );

  const signedOut = useCallback((notice: string) => setAuth({ kind: "out", notice }), []);
  const signedIn = useCallback((session: Session) => setAuth({ kind: "in", session, welcome: "" }), []);

  if (auth.kind === "loading") return <p className="loading-text">보호자 콘솔을 준비하는 중입니다.</p>;
  if (auth.kind === "out") {
    const returnTo = consoleAddress(window.location);
    if (route.page === "signup") return <SignUpPage api={api} returnTo={returnTo} invite={pendingInvite.current} />;
    if (route.page === "forgot") return <ForgotPasswordPage api={api} returnTo={returnTo} />;
    return (
      <SignInPage api={api} notice={auth.notice} invited={route.page === "invite"} onSignedIn={signedIn} />
    );
  }
  return <SignedIn api={api} session={auth.session} welcome={auth.welcome} route={route} go={go} goTo={goTo} signedOut={signedOut} />;
}

function SignedIn({
  api,
  session,
  welcome,
  route,
  go,
  goTo,
  signedOut,
}: {
  api: ConsoleApi;
  session: Session;
  welcome: string;
  route: Route;
  go: (route: Route) => void;
  goTo: (route: Route) => void;
  signedOut: (notice: string) => void;
}) {
  const feed = useNotificationFeed(api, signedOut);
  let page;
  switch (route.page) {
    case "pc":
      page = <PcPage api={api} route={route} go={go} onSignedOut={signedOut} />;
      break;
    case "family":
      page = <FamilyPage api={api} onSignedOut={signedOut} onLeft={() => go({ page: "pcs" })} />;
      break;
    case "notifications":
      page = <NotificationsPage api={api} feed={feed} go={go} onSignedOut={signedOut} />;
      break;
    case "invite":
      page = <InvitePage api={api} token={route.token} onAccepted={() => go({ page: "pcs" })} onSignedOut={signedOut} />;
      break;
    case "password":
      page = <PasswordPage api={api} onDone={() => go({ page: "pcs" })} />;
      break;
    default:
      page = <PcListPage api={api} welcome={welcome} onOpen={(pcId) => go({ page: "pc", pcId, tab: "rules" })} onSignedOut={signedOut} />;
  }
  return (
    <div className="console-shell">
      <TopBar
        email={session.email}
        unread={feed.unread}
        current={route.page}
        onGo={goTo}
        onSignOut={() => {
          if (confirmLeaving()) void api.signOut().then(() => signedOut(""));
        }}
      />
      <main className="console-main">{page}</main>
    </div>
  );
}
