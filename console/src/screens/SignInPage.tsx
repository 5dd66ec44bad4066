import { useState, type FormEvent } from "react";
import { ShieldCheck } from "lucide-react";
import type { ConsoleApi, Session } from "../api";
import { ErrorBox } from "../components/Notice";
import { NOT_A_GUARDIAN } from "../messages";

export function SignInPage({
  api,
  notice,
  onSignedIn,
}: {
  api: ConsoleApi;
  notice: string;
  onSignedIn: (session: Session) => void;
}) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState(notice);
  const [busy, setBusy] = useState(false);

  async function submit(event: FormEvent) {
    event.preventDefault();
    setBusy(true);
    setError("");
    const result = await api.signIn(email, password);
    if (!result.ok) {
      setBusy(false);
      setError(result.message);
      return;
    }
    // Signing in proves the password; the guardian procedures decide whether
    // the account is a guardian's.
    const probe = await api.overview();
    setBusy(false);
    if (!probe.ok && probe.message === NOT_A_GUARDIAN) {
      await api.signOut();
      setError(NOT_A_GUARDIAN);
      return;
    }
    onSignedIn(result.value);
  }

  return (
    <main className="sign-in">
      <form className="card sign-in-card" onSubmit={(e) => void submit(e)}>
        <span className="hero-icon" aria-hidden="true">
          <ShieldCheck size={36} />
        </span>
        <h1>보호자 콘솔</h1>
        <p className="muted">Norvik 보호자 계정으로 로그인하면 PC의 사용 규칙을 정하고 시간 요청에 답할 수 있습니다.</p>
        <ErrorBox text={error} focus />
        <label className="field">
          <span>이메일</span>
          <input type="email" autoComplete="username" required value={email} onChange={(e) => setEmail(e.target.value)} />
        </label>
        <label className="field">
          <span>비밀번호</span>
          <input
            type="password"
            autoComplete="current-password"
            required
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
        </label>
        <button type="submit" className="primary-button" disabled={busy}>
          {busy ? "로그인 중…" : "로그인"}
        </button>
      </form>
    </main>
  );
}
