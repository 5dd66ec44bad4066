import { useState, type FormEvent } from "react";
import { KeyRound } from "lucide-react";
import type { ConsoleApi } from "../api";
import { DoneLine, ErrorBox } from "../components/Notice";

export function ForgotPasswordPage({ api, returnTo }: { api: ConsoleApi; returnTo: string }) {
  const [email, setEmail] = useState("");
  const [error, setError] = useState("");
  const [done, setDone] = useState("");
  const [busy, setBusy] = useState(false);

  async function submit(event: FormEvent) {
    event.preventDefault();
    setBusy(true);
    setError("");
    const result = await api.requestPasswordReset(email, returnTo);
    setBusy(false);
    if (!result.ok) {
      setError(result.message);
      return;
    }
    // The same words for any address, as the service answers the same.
    setDone(`${email.trim()}이(가) 가입된 주소라면 비밀번호를 다시 정하는 링크를 보냈습니다. 메일을 확인해 주세요.`);
  }

  return (
    <main className="sign-in">
      <form className="card sign-in-card" onSubmit={(e) => void submit(e)}>
        <span className="hero-icon" aria-hidden="true">
          <KeyRound size={36} />
        </span>
        <h1>비밀번호 재설정</h1>
        <p className="muted">가입한 이메일 주소를 적으면 새 비밀번호를 정하는 링크를 메일로 보내 드립니다.</p>
        <ErrorBox text={error} focus />
        <DoneLine text={done} />
        <label className="field">
          <span>이메일</span>
          <input type="email" autoComplete="username" required value={email} onChange={(e) => setEmail(e.target.value)} />
        </label>
        <button type="submit" className="primary-button" disabled={busy}>
          {busy ? "보내는 중…" : "재설정 링크 보내기"}
        </button>
        <div className="auth-links">
          <a href="#/">로그인 화면으로</a>
        </div>
      </form>
    </main>
  );
}
