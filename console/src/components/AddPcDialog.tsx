import { useEffect, useState } from "react";
import type { ConsoleApi, RegistrationCode } from "../api";
import { countdownText } from "../format";
import { ErrorBox } from "./Notice";

/** Makes a registration code and shows it large, with its time left and the steps on the PC. */
export function AddPcDialog({
  api,
  onClose,
  onSignedOut,
}: {
  api: ConsoleApi;
  onClose: () => void;
  onSignedOut: (message: string) => void;
}) {
  const [code, setCode] = useState<RegistrationCode | null>(null);
  const [error, setError] = useState("");
  const [now, setNow] = useState(() => new Date());

  useEffect(() => {
    let live = true;
    void api.createCode().then((result) => {
      if (!live) return;
      if (result.ok) setCode(result.value);
      else if (result.signedOut) onSignedOut(result.message);
      else setError(result.message);
    });
    const timer = setInterval(() => setNow(new Date()), 1000);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [api, onSignedOut]);

  const expired = code !== null && new Date(code.expires_at) <= now;
  return (
    <div className="backdrop">
      <div className="dialog" role="dialog" aria-modal="true" aria-labelledby="add-pc-title">
        <h2 id="add-pc-title">PC 추가</h2>
        <ErrorBox text={error} />
        {code && (
          <>
            <p className="muted">PC의 Norvik 연결 화면에 아래 등록번호를 입력해 주세요.</p>
            <output className="big-code" aria-label="등록번호">
              {code.code}
            </output>
            <p className={expired ? "error-text" : "muted"} aria-live="polite">
              {expired ? "등록번호가 만료되었습니다. 새로 만들어 주세요." : `${countdownText(code.expires_at, now)} 후 만료`}
            </p>
            <ol className="steps">
              <li>아이의 PC에서 Norvik을 실행합니다.</li>
              <li>‘PC 이름’에 알아보기 쉬운 이름(예: 거실-PC)을 입력합니다.</li>
              <li>‘등록번호’에 위 번호를 입력하고 ‘연결하기’를 누릅니다. 하이픈은 빼도 됩니다.</li>
              <li>연결되면 이 목록에 PC가 나타납니다. 규칙을 정해 주세요.</li>
            </ol>
          </>
        )}
        <div className="dialog-buttons">
          <button type="button" className="primary-button" onClick={onClose}>
            닫기
          </button>
        </div>
      </div>
    </div>
  );
}
