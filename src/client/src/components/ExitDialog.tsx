import { useState, type FormEvent } from "react";
import { ErrorBox } from "./Banners";
import { Modal } from "./Modal";

export const EXIT_AUTH_FAILED_TEXT = "관리자 인증에 실패했습니다.";

export type ExitAuthResult = "approved" | "rejected" | "stopped";

export interface ExitDialogProps {
  /** Signs in, compares with the registered guardian, logs the result and, when approved, ends the client. */
  onSubmit: (email: string, password: string) => Promise<ExitAuthResult>;
  onCancel: () => void;
  /** Another dialog lies above this one. */
  covered?: boolean;
}

/**
 * The guardian's sign-in that allows Norvik to end. Mounted only while the exit
 * is requested, so its fields start empty every time it opens.
 */
export function ExitDialog({ onSubmit, onCancel, covered }: ExitDialogProps) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (busy) return;
    setError("");
    setBusy(true);
    let result: ExitAuthResult;
    try {
      result = await onSubmit(email, password);
    } catch {
      result = "rejected";
    }
    // "stopped" means the host failed mid-way; the controller reports that, not the dialog.
    if (result === "rejected") setError(EXIT_AUTH_FAILED_TEXT);
    setBusy(false);
  }

  return (
    <Modal role="dialog" labelledBy="exit-heading" describedBy="exit-text" className="exit-dialog" onEscape={onCancel} covered={covered}>
      <h2 id="exit-heading">관리자 인증</h2>
      <p id="exit-text">Norvik 종료에는 보호자 ID/PW가 필요합니다.</p>
      {/* Sent as typed: a malformed address is the guardian service's to refuse, and is logged as a failure. */}
      <form onSubmit={(event) => void submit(event)} noValidate>
        <ErrorBox text={error} />
        <label htmlFor="exit-email">관리자 ID</label>
        <input
          id="exit-email"
          name="email"
          type="email"
          autoComplete="email"
          value={email}
          onChange={(event) => setEmail(event.target.value)}
          data-autofocus
        />
        <label htmlFor="exit-password">관리자 PW</label>
        <input
          id="exit-password"
          name="password"
          type="password"
          autoComplete="current-password"
          value={password}
          onChange={(event) => setPassword(event.target.value)}
        />
        <div className="dialog-buttons">
          <button type="button" className="secondary" onClick={onCancel}>
            취소
          </button>
          <button type="submit" className="primary" disabled={busy}>
            인증 후 종료
          </button>
        </div>
      </form>
    </Modal>
  );
}
