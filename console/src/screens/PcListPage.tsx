import { useState } from "react";
import { Lock, Monitor, Plus, Unlock } from "lucide-react";
import type { ConsoleApi } from "../api";
import { AddPcDialog } from "../components/AddPcDialog";
import { ErrorBox } from "../components/Notice";
import { TimeRequestCard } from "../components/TimeRequestCard";
import { pcLine } from "../summary";
import { useResource } from "../useResource";

export function PcListPage({
  api,
  onOpen,
  onSignedOut,
}: {
  api: ConsoleApi;
  onOpen: (pcId: string) => void;
  onSignedOut: (message: string) => void;
}) {
  // The whole list in one call; refreshed so new requests and contacts show.
  const pcs = useResource("pcs", () => api.overview(), onSignedOut, 15_000);
  const [adding, setAdding] = useState(false);
  const now = new Date();

  return (
    <section className="page">
      <div className="page-head">
        <h1>내 PC</h1>
        <button type="button" className="primary-button" onClick={() => setAdding(true)}>
          <Plus size={16} aria-hidden="true" />
          PC 추가
        </button>
      </div>
      <ErrorBox text={pcs.error} />
      {pcs.loading && <p className="muted">불러오는 중…</p>}
      {pcs.data?.length === 0 && (
        <div className="card empty-card">
          <Monitor size={32} aria-hidden="true" />
          <p>아직 연결된 PC가 없습니다. ‘PC 추가’로 등록번호를 만들어 PC에 입력해 주세요.</p>
        </div>
      )}
      <ul className="pc-list">
        {pcs.data?.map((pc) => {
          const line = pcLine(pc, now);
          return (
            <li key={pc.id} className="card pc-card" aria-label={pc.name}>
              <button type="button" className="pc-card-main" onClick={() => onOpen(pc.id)}>
                <span className="pc-name">
                  <Monitor size={18} aria-hidden="true" />
                  <strong>{pc.name}</strong>
                  <span className={line.online ? "status online" : "status offline"}>
                    {line.online ? "온라인" : "오프라인"}
                  </span>
                </span>
                <span className="muted">마지막 연결: {line.contact}</span>
                <span className="usage-line">
                  <span>오늘 {line.usage}</span>
                  <span className="meter" aria-hidden="true">
                    <span style={{ width: `${line.percent}%` }} />
                  </span>
                </span>
                <span className={line.locked ? "lock-state locked" : "lock-state"}>
                  {line.locked ? <Lock size={14} aria-hidden="true" /> : <Unlock size={14} aria-hidden="true" />}
                  {line.locked ? "잠금 중" : "잠금 해제"}
                </span>
              </button>
              {pc.pending_request && (
                <TimeRequestCard
                  api={api}
                  request={pc.pending_request}
                  onAnswered={() => void pcs.reload()}
                  onSignedOut={onSignedOut}
                />
              )}
            </li>
          );
        })}
      </ul>
      {adding && (
        <AddPcDialog
          api={api}
          onClose={() => {
            setAdding(false);
            void pcs.reload();
          }}
          onSignedOut={onSignedOut}
        />
      )}
    </section>
  );
}
