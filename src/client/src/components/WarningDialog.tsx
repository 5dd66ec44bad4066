import { BellIcon } from "./icons";
import { Modal } from "./Modal";

export interface WarningDialogProps {
  remainingMinutes: number;
  /** The group of programs the warning is about; null or absent for the day's own time. */
  groupName?: string | null;
  onClose: () => void;
}

export function WarningDialog({ remainingMinutes, groupName = null, onClose }: WarningDialogProps) {
  return (
    <Modal
      role="alertdialog"
      labelledBy="warning-heading"
      describedBy="warning-text"
      className="warning-dialog"
      onEscape={onClose}
    >
      <span className="warning-bell" aria-hidden="true">
        <BellIcon size={28} />
      </span>
      <h2 id="warning-heading">
        {groupName === null ? `사용시간이 ${remainingMinutes}분 남았습니다.` : `${groupName} 사용 시간이 ${remainingMinutes}분 남았습니다.`}
      </h2>
      <p id="warning-text">곧 사용 시간이 종료됩니다. 하던 작업을 저장해 주세요.</p>
      <button type="button" className="primary" data-autofocus onClick={onClose}>
        확인
      </button>
    </Modal>
  );
}
