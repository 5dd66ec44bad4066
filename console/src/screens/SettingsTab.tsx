import { useState } from "react";
import { zoneChoices } from "../zones";
import { DoneLine, ErrorBox } from "../components/Notice";
import type { TabProps } from "./tabProps";

export function SettingsTab({ api, pcId, view, onSignedOut, onChanged, onDeleted }: TabProps & { onDeleted: () => void }) {
  const { pc } = view;
  const [name, setName] = useState(pc.name);
  const [error, setError] = useState("");
  const [done, setDone] = useState("");
  const [confirming, setConfirming] = useState(false);
  const [zone, setZone] = useState(pc.time_zone ?? "");

  async function rename() {
    const text = name.trim();
    if (text === "" || text.length > 100) {
      setError("PC 이름은 1자에서 100자 사이로 입력해 주세요.");
      return;
    }
    const result = await api.renamePc(pcId, text);
    if (!result.ok) {
      if (result.signedOut) onSignedOut(result.message);
      setError(result.message);
      return;
    }
    setError("");
    setDone("이름을 바꿨습니다. PC에는 다음 등록 때 반영됩니다.");
    onChanged();
  }

  async function saveZone() {
    if (zone === "") {
      setError("표준 시간대를 골라 주세요.");
      return;
    }
    const result = await api.setTimeZone(pcId, zone);
    if (!result.ok) {
      if (result.signedOut) onSignedOut(result.message);
      setError(result.message);
      return;
    }
    setError("");
    setDone("표준 시간대를 바꿨습니다. PC에는 다음 동기화 때 반영됩니다.");
    onChanged();
  }

  async function remove() {
    const result = await api.deletePc(pcId);
    if (!result.ok) {
      if (result.signedOut) onSignedOut(result.message);
      setError(result.message);
      return;
    }
    onDeleted();
  }

  return (
    <div className="tab-body">
      <ErrorBox text={error} />
      <DoneLine text={done} />
      <form
        className="card"
        onSubmit={(e) => {
          e.preventDefault();
          void rename();
        }}
      >
        <h2>PC 이름</h2>
        <div className="button-row">
          <label className="inline-field grow">
            <span>이름</span>
            <input value={name} onChange={(e) => setName(e.target.value)} />
          </label>
          <button type="submit" className="primary-button">
            이름 바꾸기
          </button>
        </div>
      </form>
      <form
        className="card"
        aria-label="표준 시간대"
        onSubmit={(e) => {
          e.preventDefault();
          void saveZone();
        }}
      >
        <h2>표준 시간대</h2>
        <p className="muted">
          {pc.time_zone
            ? "허용 시간과 날짜는 이 표준 시간대로 계산합니다. PC에서 바꿀 수 없습니다."
            : "이 PC의 표준 시간대가 아직 없습니다. 고르기 전까지는 PC 자신의 시계를 따릅니다."}
        </p>
        <div className="button-row">
          <label className="inline-field grow">
            <span>표준 시간대</span>
            <select value={zone} onChange={(e) => setZone(e.target.value)}>
              {zone === "" && <option value="">골라 주세요</option>}
              {zoneChoices(Intl.supportedValuesOf("timeZone"), pc.time_zone, view.now).map((z) => (
                <option key={z.zone} value={z.zone}>
                  {z.label}
                </option>
              ))}
            </select>
          </label>
          <button type="submit" className="primary-button">
            표준 시간대 저장
          </button>
        </div>
      </form>
      <section className="card danger-card">
        <h2>PC 삭제</h2>
        <p className="muted">규칙과 사용 기록이 모두 지워지고, 이 PC는 다시 등록해야 합니다.</p>
        {confirming ? (
          <div className="button-row">
            <button type="button" className="danger-button" onClick={() => void remove()}>
              정말 삭제
            </button>
            <button type="button" className="secondary-button" onClick={() => setConfirming(false)}>
              취소
            </button>
          </div>
        ) : (
          <button type="button" className="danger-button" onClick={() => setConfirming(true)}>
            PC 삭제
          </button>
        )}
      </section>
    </div>
  );
}
