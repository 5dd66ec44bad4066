import { useCallback, useEffect, useState } from "react";
import type { ConsoleApi, Session } from "./api";
import { SESSION_EXPIRED } from "./messages";
import { confirmLeaving } from "./unsaved";
import { parseRoute, routeHash, type Route } from "./route";
import { PcListPage } from "./screens/PcListPage";
import { PcPage } from "./screens/PcPage";
import { SignInPage } from "./screens/SignInPage";
import { TopBar } from "./components/TopBar";

type AuthState = { kind: "loading" } | { kind: "out"; notice: string } | { kind: "in"; session: Session };

export function App({ api }: { api: ConsoleApi }) {
  const [auth, setAuth] = useState<AuthState>({ kind: "loading" });
  const [route, setRoute] = useState<Route>(() => parseRoute(window.location.hash));

  useEffect(() => {
    let live = true;
    void api.currentSession().then((session) => {
      if (!live) return;
      if (session === "expired") setAuth({ kind: "out", notice: SESSION_EXPIRED });
      else setAuth(session ? { kind: "in", session } : { kind: "out", notice: "" });
    });
    const stop = api.onSessionLost(() => setAuth({ kind: "out", notice: SESSION_EXPIRED }));
    const onHash = () => setRoute(parseRoute(window.location.hash));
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
  const goHome = useCallback(() => {
    if (confirmLeaving()) go({ page: "pcs" });
  }, [go]);

  const signedOut = useCallback((notice: string) => setAuth({ kind: "out", notice }), []);

  if (auth.kind === "loading") return <p className="loading-text">보호자 콘솔을 준비하는 중입니다.</p>;
  if (auth.kind === "out") {
    return <SignInPage api={api} notice={auth.notice} onSignedIn={(session) => setAuth({ kind: "in", session })} />;
  }
  return (
    <div className="console-shell">
      <TopBar
        email={auth.session.email}
        onHome={goHome}
        onSignOut={() => {
          if (confirmLeaving()) void api.signOut().then(() => signedOut(""));
        }}
      />
      <main className="console-main">
        {route.page === "pcs" ? (
          <PcListPage api={api} onOpen={(pcId) => go({ page: "pc", pcId, tab: "rules" })} onSignedOut={signedOut} />
        ) : (
          <PcPage api={api} route={route} go={go} onSignedOut={signedOut} />
        )}
      </main>
    </div>
  );
}
