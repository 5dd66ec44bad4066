import { useState, type FormEvent } from "react";
import { MailCheck, UserPlus } from "lucide-react";
import type { ConsoleApi } from "../api";
import { ErrorBox } from "../components/Notice";
import { PASSWORD_RULE } from "../messages";
import { passwordProblem } from "../password";

/** A new guardian account; the family is made when the address is confirmed. */
export function SignUpPage({ api, returnTo, invite }: { api: ConsoleApi; returnTo: string; invite: string | null }) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [again, setAgain] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [sentTo, setSentTo] = useState("");

  async function submit(event: FormEvent) {
    event.preventDefault();
    const problem = passwordProblem(password, again);
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    setError("");
    // The mail's link comes back to this console, to the invitation if one was open.
    const result = await api.signUp(email, password, invite ? `${returnTo}?invite=${invite}` : returnTo);
    setBusy(false);
    if (!result.ok) {
      setError(result.message);
      return;
    }
    if (result.value === "confirm") setSentTo(email.trim());
    else window.location.reload();
  }

  if (sentTo) {
    return (
      <main className="sign-in">
        <section className="card sign-in-card" aria-labelledby="sent-title">
          <span className="hero-icon" aria-hidden="true">
            <MailCheck size={36} />
          </span>
          <h1 id="sent-title">메일을 확인해 주세요</h1>
          <p role="status">
            <strong>{sentTo}</strong>(으)로 가입 확인 메일을 보냈습니다. 메일의 링크를 열면 가입이 끝나고 보호자 콘솔로 돌아옵니다.
          </p>
          <p className="muted">메일이 보이지 않으면 스팸함을 확인해 주세요. 링크는 1시간 동안 쓸 수 있습니다.</p>
          <a className="secondary-button" href="#/">
            로그인 화면으로
          </a>
        </section>
      </main>
    );
  }

  return (
    <main className="sign-in">
      <form className="card sign-in-card" onSubmit={(e) => void submit(e)}>
        <span className="hero-icon" aria-hidden="true">
          <UserPlus size={36} />
        </span>
        <h1>보호자 계정 만들기</h1>
        <p className="muted">이메일 주소로 가입하면 확인 메일을 보내 드립니다. 확인한 뒤 PC를 추가하거나 받은 가족 초대를 수락할 수 있습니다.</p>
        <ErrorBox text={error} focus />
        <label className="field">
          <span>이메일</span>
          <input type="email" autoComplete="email" required value={email} onChange={(e) => setEmail(e.target.value)} />
        </label>
        <label className="field">
          <span>비밀번호</span>
          <input
            type="password"
            autoComplete="new-password"
            required
            aria-describedby="password-rule"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
        </label>
        <p id="password-rule" className="muted">
          {PASSWORD_RULE} 이 비밀번호로 PC의 Norvik도 끌 수 있으니 아이가 모르는 비밀번호로 정해 주세요.
        </p>
        <label className="field">
          <span>비밀번호 확인</span>
          <input type="password" autoComplete="new-password" required value={again} onChange={(e) => setAgain(e.target.value)} />
        </label>
        <button type="submit" className="primary-button" disabled={busy}>
          {busy ? "가입하는 중…" : "가입하기"}
        </button>
        <div className="auth-links">
          <a href={invite ? `#/invite/${invite}` : "#/"}>이미 계정이 있어요</a>
        </div>
      </form>
    </main>
  );
}
