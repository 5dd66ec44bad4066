import { PauseIcon, PlayIcon } from "../components/icons";
import type { ChecklistItem, ChecklistLog } from "../policy";
import { LockLayout } from "./LockLayout";

export interface PauseScreenProps {
  errorText: string;
  items: readonly ChecklistItem[];
  logs: readonly ChecklistLog[];
  onToggle: (item: ChecklistItem, completed: boolean) => void;
  onResume: () => void;
  onLogout: () => void;
  onShutdown: () => void;
}

export function PauseScreen({ errorText, items, logs, onToggle, onResume, onLogout, onShutdown }: PauseScreenProps) {
  return (
    <LockLayout
      className="pause-screen"
      icon={<PauseIcon size={72} />}
      heading="일시정지 중입니다."
      text={
        <>
          사용시간 기록을 잠시 멈췄습니다.
          <br />
          다시 사용하려면 아래 버튼을 눌러 주세요.
        </>
      }
      errorText={errorText}
      items={items}
      logs={logs}
      onToggle={onToggle}
      buttons={
        <>
          <button type="button" className="lock-button green" onClick={onResume}>
            <PlayIcon size={20} aria-hidden="true" />
            다시 사용
          </button>
          <button type="button" className="lock-button blue" onClick={onLogout}>
            로그아웃
          </button>
          <button type="button" className="lock-button red" onClick={onShutdown}>
            종료
          </button>
        </>
      }
    />
  );
}
