import { useState, type FormEvent } from "react";
import { ErrorBox } from "./Banners";
import { Modal } from "./Modal";

export interface TimeRequestDialogProps {
  /** The amounts offered, in minutes. */
  choices: readonly number[];
  maxMessage: number;
  errorText: string;
  onSubmit: (minutes: number, message: string) => void;
  onCancel: () => void;
  covered?: boolean;
}

/** The child asks the guardian for more time today. Mounted only while open, so it starts fresh. */
export function TimeRequestDialog({ choices, maxMessage, errorText, onSubmit, onCancel, covered }: TimeRequestDialogProps) {
  const [minutes, setMinutes] = useState(choices[1] ?? choices[0] ?? 0);
  const [message, setMessage] = useState("");

  function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    onSubmit(minutes, message);
  }

  return (
    <Modal role="dialog" labelledBy="time-request-heading" describedBy="time-request-text" className="time-request-dialog" onEscape={onCancel} covered={covered}>
      <h2 id="time-request-heading">시간 요청</h2>
      <p id="time-request-text">보호자에게 오늘 더 사용할 시간을 요청합니다.</p>
      <form onSubmit={submit}>
        <ErrorBox text={errorText} />
        <fieldset className="minute-choices">
          <legend>요청할 시간</legend>
          {choices.map((m) => (
            <label key={m} className={m === minutes ? "minute-choice chosen" : "minute-choice"}>
              <input type="radio" name="minutes" value={m} checked={m === minutes} onChange={() => setMinutes(m)} data-autofocus={m === minutes ? true : undefined} />
              {m}분
            </label>
          ))}
        </fieldset>
        <label htmlFor="time-request-message">메시지 (선택)</label>
        <textarea
          id="time-request-message"
          rows={3}
          maxLength={maxMessage}
          placeholder="예: 숙제를 마저 하고 싶어요"
          value={message}
          onChange={(event) => setMessage(event.target.value)}
        />
        <div className="dialog-buttons">
          <button type="button" className="secondary" onClick={onCancel}>
            취소
          </button>
          <button type="submit" className="primary">
            요청 보내기
          </button>
        </div>
      </form>
    </Modal>
  );
}
