import { useEffect, useState } from "react";
import { CheckCircle2 } from "lucide-react";
import type { ConsoleApi, PcSummary, RegistrationCode } from "../api";
import { DoneLine, ErrorBox } from "./Notice";
import { Modal } from "./Modal";
import { ZoneProposal } from "./ZoneProposal";

/** How often the dialog looks for the PC that used the code. */
const REGISTRATION_POLL_MS = 3000;

/** "24시간 후 만료", "59분 후 만료": a span of time, not a clock time. */
export function expiryText(expiresAt: string, now: Date): string {
  const seconds = Math.max(0, Math.floor((new Date(expiresAt).getTime() - now.getTime()) / 1000));
  if (seconds >= 3600) return `${Math.ceil(seconds / 3600)}시간 후 만료`;
  if (seconds >= 60) return `${Math.ceil(seconds / 60)}분 후 만료`;
  return `${seconds}초 후 만료`;
}

/**
 * Makes a registration code and shows it large, with its time left and the
 * steps on the PC; turns into a confirmation once a new PC appears, with the zone it proposed to
 * confirm.
 */
export function AddPcDialog({
  api,
  knownPcIds,
  onClose,
  onSignedOut,
}: {
  api: ConsoleApi;
  knownPcIds: string[];
  onClose: () => void;
  onSignedOut: (message: string) => void;
}) {
  const [code, setCode] = useState<RegistrationCode | null>(null);
  const [error, setError] = useState("");
  const [now, setNow] = useState(() => new Date());
  const [registered, setRegistered] = useState<PcSummary | null>(null);
  const [zoneDone, setZoneDone] = useState("");
  const [known] = useState(() => new Set(knownPcIds));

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

  useEffect(() => {
    if (!code || registered) return undefined;
    let live = true;
    const timer = setInterval(() => {
      void api.overview().then((result) => {
        if (!live || !result.ok) return;
        const added = result.value.find((pc) => !known.has(pc.id));
        if (added) setRegistered(added);
      });
    }, REGISTRATION_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [api, code, registered, known]);

  const expired = code !== null && new Date(code.expires_at) <= now;
  return (
    <Modal labelledBy="add-pc-title" onClose={onClose}>
      <h2 id="add-pc-title">PC 추가</h2>
      <ErrorBox text={error} />
      {registered ? (
        <>
          <p className="done-line registered" role="status">
            <CheckCircle2 size={20} aria-hidden="true" />
            등록되었습니다. ‘{registered.name}’의 규칙을 정해 주세요.
          </p>
          <ZoneProposal
            api={api}
            pc={registered}
            now={now}
            onSignedOut={onSignedOut}
            onDecided={(pc, text) => {
              setRegistered(pc);
              setZoneDone(text);
            }}
          />
          <DoneLine text={zoneDone} />
        </>
      ) : (
        code && (
          <>
            <p className="muted">PC의 Norvik 연결 화면에 아래 등록번호를 입력해 주세요.</p>
            <output className="big-code" aria-label="등록번호">
              {code.code}
            </output>
            <p className={expired ? "error-text" : "muted"}>
              {expired ? "등록번호가 만료되었습니다. 새로 만들어 주세요." : expiryText(code.expires_at, now)}
            </p>
            <ol className="steps">
              <li>아이의 PC에서 Norvik을 실행합니다.</li>
              <li>‘PC 이름’에 알아보기 쉬운 이름(예: 거실-PC)을 입력합니다.</li>
              <li>‘등록번호’에 위 번호를 입력하고 ‘연결하기’를 누릅니다. 하이픈은 빼도 됩니다.</li>
              <li>연결되면 이 창에 ‘등록되었습니다’가 나타납니다.</li>
            </ol>
          </>
        )
      )}
      <div className="dialog-buttons">
        <button type="button" className="primary-button" onClick={onClose}>
          닫기
        </button>
      </div>
    </Modal>
  );
}
