import { useState, type FormEvent } from "react";
import type { ConsoleApi } from "../api";
import { DoneLine, ErrorBox } from "../components/Notice";
import { PASSWORD_RULE } from "../messages";
import { passwordProblem } from "../password";

/** A new password for the signed-in guardian; the reset mail's link lands here. */
export function PasswordPage({ api, onDone }: { api: ConsoleApi; onDone: () => void }) {
  const [password, setPassword] = useState("");
  const [again, setAgain] = useState("");
  const [error, setError] = useState("");
  const [done, setDone] = useState(false);
  const [busy, setBusy] = useState(false);

  async function submit(event: FormEvent) {
    event.preventDefault();
    const problem = passwordProblem(password, again);
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    setError("");
    const result = await api.setPassword(password);
    setBusy(false);
    if (!result.ok) {
      setError(result.message);
      return;
    }
    setDone(true);
    setPassword("");
    setAgain("");
  }

  return (
    <section className="page narrow-page">
      <h1>새 비밀번호</h1>
      <form className="card form-stack" onSubmit={(e) => void submit(e)}>
        <p className="muted">{PASSWORD_RULE} PC의 Norvik을 끌 때도 이 비밀번호를 씁니다.</p>
        <ErrorBox text={error} focus />
        <DoneLine text={done ? "비밀번호를 바꿨습니다. 다음 로그인부터 새 비밀번호를 쓰세요." : ""} />
        <label className="field">
          <span>새 비밀번호</span>
          <input type="password" autoComplete="new-password" required value={password} onChange={(e) => setPassword(e.target.value)} />
        </label>
        <label className="field">
          <span>새 비밀번호 확인</span>
          <input type="password" autoComplete="new-password" required value={again} onChange={(e) => setAgain(e.target.value)} />
        </label>
        <div className="button-row">
          <button type="submit" className="primary-button" disabled={busy}>
            비밀번호 바꾸기
          </button>
          {done && (
            <button type="button" className="secondary-button" onClick={onDone}>
              내 PC로
            </button>
          )}
        </div>
      </form>
    </section>
  );
}
