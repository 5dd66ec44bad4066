import type { ReactNode } from "react";
import { LockIcon } from "../components/icons";
import { formatDuration, type ChecklistItem, type ChecklistLog } from "../policy";
import { offerText, type AlwaysAllowedOffer } from "./alwaysAllowedOffer";
import { LockLayout } from "./LockLayout";
import { lockHeading } from "./lockHeading";

export interface LockScreenProps {
  reason: string;
  /** Why a site is covered ("게임 사용 시간이 끝났습니다"); shown instead of the reason's own heading. */
  siteText?: string | null;
  used: number;
  goal: number;
  errorText: string;
  items: readonly ChecklistItem[];
  logs: readonly ChecklistLog[];
  onToggle: (item: ChecklistItem, completed: boolean) => void;
  onLogout: () => void;
  onShutdown: () => void;
  /** The time request's status and button. */
  timeRequest?: ReactNode;
  /** The always-allowed programs the child may still use, and whether the lock is lowered for them. */
  alwaysAllowed?: AlwaysAllowedOffer | null;
  onUseAlwaysAllowed?: () => void;
}

export function LockScreen({
  reason,
  siteText = null,
  used,
  goal,
  errorText,
  items,
  logs,
  onToggle,
  onLogout,
  onShutdown,
  timeRequest,
  alwaysAllowed = null,
  onUseAlwaysAllowed,
}: LockScreenProps) {
  return (
    <LockLayout
      className="lock-screen"
      icon={<LockIcon size={72} />}
      heading={lockHeading(reason, siteText)}
      text={
        <>
          오늘 사용 시간은 {formatDuration(used)} / {formatDuration(goal)}입니다.
          <br />
          보호자에게 문의하거나 다음 사용 가능 시간까지 기다려 주세요.
          {alwaysAllowed && (
            <>
              <br />
              <span className="always-allowed-text">{offerText(alwaysAllowed)}</span>
            </>
          )}
        </>
      }
      errorText={errorText}
      items={items}
      logs={logs}
      onToggle={onToggle}
      buttons={
        <>
          {alwaysAllowed && !alwaysAllowed.lowered && (
            <button type="button" className="lock-button green" onClick={onUseAlwaysAllowed}>
              항상 허용된 프로그램 쓰기
            </button>
          )}
          {timeRequest}
          <button type="button" className="lock-button blue" onClick={onLogout}>
            로그아웃
          </button>
          <button type="button" className="lock-button red" onClick={onShutdown}>
            컴퓨터 종료
          </button>
        </>
      }
    />
  );
}
