import { useState } from "react";
import { Users } from "lucide-react";
import type { ConsoleApi } from "../api";
import { ErrorBox } from "../components/Notice";

/** The link from an invitation mail, once signed in: join the inviting family. */
export function InvitePage({
  api,
  token,
  onAccepted,
  onSignedOut,
}: {
  api: ConsoleApi;
  token: string;
  onAccepted: () => void;
  onSignedOut: (message: string) => void;
}) {
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);

  async function accept() {
    setBusy(true);
    const result = await api.acceptInvitation(token);
    setBusy(false);
    if (!result.ok) {
      if (result.signedOut) onSignedOut(result.message);
      setError(result.message);
      return;
    }
    onAccepted();
  }

  return (
    <section className="page narrow-page">
      <div className="card form-stack">
        <h1>
          <Users size={22} aria-hidden="true" /> 가족 초대
        </h1>
        <p>초대를 수락하면 초대한 보호자와 함께 그 가족의 PC를 보고 규칙을 관리합니다.</p>
        <p className="muted">지금 계정에 연결된 PC나 다른 보호자가 있으면, 그 가족에서 먼저 나가야 합니다.</p>
        <ErrorBox text={error} focus />
        <div className="button-row">
          <button type="button" className="primary-button" disabled={busy} onClick={() => void accept()}>
            초대 수락
          </button>
          <a className="secondary-button" href="#/">
            나중에
          </a>
        </div>
      </div>
    </section>
  );
}
