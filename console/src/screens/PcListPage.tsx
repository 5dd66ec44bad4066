import { useState } from "react";
import { Monitor, Plus } from "lucide-react";
import type { ConsoleApi } from "../api";
import { AddPcDialog } from "../components/AddPcDialog";
import { StateLine } from "../components/StateLine";
import { TimeRequestCard } from "../components/TimeRequestCard";
import { DoneLine } from "../components/Notice";
import { answerConfirmation } from "../components/RequestHistory";
import { PageErrors } from "../pageErrors";
import { loadPcViews } from "../pcViews";
import { pcLine } from "../summary";
import { useResource } from "../useResource";

export function PcListPage(props: { api: ConsoleApi; onOpen: (pcId: string) => void; onSignedOut: (message: string) => void }) {
  return (
    <section className="page">
      <PageErrors>
        <PcList {...props} />
      </PageErrors>
    </section>
  );
}

function PcList({ api, onOpen, onSignedOut }: { api: ConsoleApi; onOpen: (pcId: string) => void; onSignedOut: (message: string) => void }) {
  // The whole list, refreshed so new requests, contacts and states show.
  const pcs = useResource("pcs", () => loadPcViews(api), onSignedOut);
  const [adding, setAdding] = useState(false);
  const [answered, setAnswered] = useState("");

  return (
    <>
      <div className="page-head">
        <h1>내 PC</h1>
        <button type="button" className="primary-button" onClick={() => setAdding(true)}>
          <Plus size={16} aria-hidden="true" />
          PC 추가
        </button>
      </div>
      <DoneLine text={answered} />
      {pcs.loading && <p className="muted">불러오는 중…</p>}
      {pcs.data?.length === 0 && (
        <div className="card empty-card">
          <Monitor size={32} aria-hidden="true" />
          <p>아직 연결된 PC가 없습니다. ‘PC 추가’로 등록번호를 만들어 PC에 입력해 주세요.</p>
        </div>
      )}
      <ul className="pc-list">
        {pcs.data?.map((view) => {
          const { pc } = view;
          const line = pcLine(pc, view.now);
          return (
            <li key={pc.id} className="card pc-card" aria-label={pc.name}>
              <button type="button" className="pc-card-main" onClick={() => onOpen(pc.id)}>
                <span className="pc-name">
                  <Monitor size={18} aria-hidden="true" />
                  <strong>{pc.name}</strong>
                  <span className={line.online ? "status online" : "status offline"}>{line.online ? "온라인" : "오프라인"}</span>
                </span>
                <StateLine view={view} />
                <span className="muted">마지막 연결: {line.contact}</span>
                <span className="usage-line">
                  <span>오늘 {line.usage}</span>
                  <span className="meter" aria-hidden="true">
                    <span style={{ width: `${line.percent}%` }} />
                  </span>
                </span>
              </button>
              {pc.pending_request && (
                <TimeRequestCard api={api} request={pc.pending_request} onAnswered={(answer) => {
                    setAnswered(answerConfirmation(answer));
                    void pcs.reload();
                  }} onSignedOut={onSignedOut} />
              )}
            </li>
          );
        })}
      </ul>
      {adding && (
        <AddPcDialog
          api={api}
          knownPcIds={pcs.data?.map((v) => v.pc.id) ?? []}
          onClose={() => {
            setAdding(false);
            void pcs.reload();
          }}
          onSignedOut={onSignedOut}
        />
      )}
    </>
  );
}
