import type { PointerEvent } from "react";
import { formatDateLabel } from "../policy";
import { Clock, type LiveClock } from "./Clock";
import {
  CalendarIcon,
  ChevronIcon,
  ClockIcon,
  CloseIcon,
  MaximiseIcon,
  MinimiseIcon,
  UserIcon,
} from "./icons";

export interface TopBarProps {
  pcName: string | null;
  now: Date;
  /** The zone the date and clock are shown in; null: the system's own. */
  timeZone?: string | null;
  /** The clock follows the ticks by itself (a screen that is not rendered again for the minute). */
  liveClock?: LiveClock;
  /** Locked bars have no window buttons and do not move the window. */
  locked: boolean;
  onMinimise?: () => void;
  onToggleMaximise?: () => void;
  onClose?: () => void;
  onStartDrag?: () => void;
}

export function TopBar({ pcName, now, timeZone = null, liveClock, locked, onMinimise, onToggleMaximise, onClose, onStartDrag }: TopBarProps) {
  function handlePointerDown(event: PointerEvent<HTMLElement>) {
    if (locked || event.button !== 0) return;
    if ((event.target as Element).closest("button")) return;
    onStartDrag?.();
  }

  return (
    <header className="top-bar" onPointerDown={handlePointerDown}>
      <div className="brand">
        <span className="brand-badge" aria-hidden="true">
          <ClockIcon size={16} />
        </span>
        <strong>Norvik</strong>
      </div>
      <div className="meta">
        <span className="meta-item">
          <UserIcon size={15} aria-hidden="true" />
          <span className="pc-name">{pcName || "연결 준비"}</span>
          <ChevronIcon size={14} aria-hidden="true" />
        </span>
        <span className="meta-item date">
          <CalendarIcon size={15} aria-hidden="true" />
          <span>{formatDateLabel(now, timeZone)}</span>
        </span>
        <Clock now={now} timeZone={timeZone} live={liveClock} />
      </div>
      {!locked && (
        <div className="window-buttons">
          <button type="button" title="최소화" aria-label="최소화" onClick={onMinimise}>
            <MinimiseIcon size={16} aria-hidden="true" />
          </button>
          <button type="button" title="최대화" aria-label="최대화" onClick={onToggleMaximise}>
            <MaximiseIcon size={15} aria-hidden="true" />
          </button>
          <button type="button" title="종료" aria-label="종료" className="close" onClick={onClose}>
            <CloseIcon size={16} aria-hidden="true" />
          </button>
        </div>
      )}
    </header>
  );
}
