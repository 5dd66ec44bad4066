import { useState } from "react";
import { isKnownTimeZone } from "@norvik/policy";
import type { ConsoleApi, PcSummary, Result } from "../api";
import { zoneChoices, zoneLabel } from "../zones";
import { ErrorBox } from "./Notice";

/**
 * The zone a new PC proposed, for the guardian to confirm or replace. Until then the guardian's own
 * zone decides the PC's day, never the PC's, which the child may change. Shown only while the
 * service says the PC's zone is unconfirmed.
 */
export function ZoneProposal({
  api,
  pc,
  now,
  onDecided,
  onSignedOut,
}: {
  api: ConsoleApi;
  pc: PcSummary;
  now: Date;
  onDecided: (pc: PcSummary, text: string) => void;
  onSignedOut: (message: string) => void;
}) {
  const proposed = isKnownTimeZone(pc.proposed_time_zone) ? pc.proposed_time_zone : null;
  const [zone, setZone] = useState(proposed ?? "");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  if (pc.time_zone_confirmed !== false) return null;

  async function decide(request: () => Promise<Result<PcSummary>>, chosen: string) {
    setBusy(true);
    const result = await request();
    setBusy(false);
    if (!result.ok) {
      if (result.signedOut) onSignedOut(result.message);
      setError(result.message);
      return;
    }
    setError("");
    onDecided(result.value, `‘${pc.name}’의 표준 시간대를 ${zoneLabel(chosen, now)}(으)로 정했습니다.`);
  }

  const titleId = `zone-proposal-${pc.id}`;
  return (
    <section className="card zone-proposal" aria-labelledby={titleId}>
      <h2 id={titleId}>표준 시간대 확인</h2>
      <ErrorBox text={error} />
      <p>
        {proposed
          ? `이 PC가 알려 온 표준 시간대는 ${zoneLabel(proposed, now)}입니다. 맞으면 확인을 누르고, 아니면 다른 시간대를 골라 주세요.`
          : "이 PC는 표준 시간대를 알려 오지 않았습니다. 이 PC가 있는 곳의 표준 시간대를 골라 주세요."}
      </p>
      <p className="muted">정하기 전까지는 보호자의 표준 시간대로 날짜와 허용 시간을 계산합니다.</p>
      {proposed && (
        <div className="button-row">
          <button type="button" className="primary-button" disabled={busy} onClick={() => void decide(() => api.confirmTimeZone(pc.id), proposed)}>
            {zoneLabel(proposed, now)} 확인
          </button>
        </div>
      )}
      <form
        className="button-row"
        onSubmit={(e) => {
          e.preventDefault();
          if (zone === "") setError("표준 시간대를 골라 주세요.");
          else void decide(() => api.setTimeZone(pc.id, zone), zone);
        }}
      >
        <label className="inline-field grow">
          <span>다른 표준 시간대</span>
          <select value={zone} onChange={(e) => setZone(e.target.value)}>
            {zone === "" && <option value="">골라 주세요</option>}
            {zoneChoices(Intl.supportedValuesOf("timeZone"), proposed, now).map((z) => (
              <option key={z.zone} value={z.zone}>
                {z.label}
              </option>
            ))}
          </select>
        </label>
        <button type="submit" className="secondary-button" disabled={busy}>
          이 시간대로 정하기
        </button>
      </form>
    </section>
  );
}
