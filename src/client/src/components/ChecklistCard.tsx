import { formatCompletedLabel, type ChecklistItem, type ChecklistLog } from "../policy";
import { countDone, firstLogOf } from "./checklistDone";
import { CalendarCheckIcon, CheckIcon, ClockIcon, EmptyBoxIcon } from "./icons";

export interface ChecklistCardProps {
  items: readonly ChecklistItem[];
  logs: readonly ChecklistLog[];
  onToggle: (item: ChecklistItem, completed: boolean) => void;
}

export function ChecklistCard({ items, logs, onToggle }: ChecklistCardProps) {
  return (
    <section className="checklist-card" aria-labelledby="checklist-heading">
      <div className="card-head">
        <h2 id="checklist-heading">오늘 체크리스트</h2>
        <span className="checklist-count">
          {countDone(items, logs)} / {items.length}
        </span>
      </div>
      {items.length === 0 ? (
        <p className="checklist-empty">
          <CalendarCheckIcon size={22} aria-hidden="true" />
          오늘 등록된 체크리스트가 없습니다.
        </p>
      ) : (
        <ul className="checklist-rows">
          {items.map((item) => (
            <li key={item.id}>
              <ChecklistRow item={item} log={firstLogOf(item, logs)} onToggle={onToggle} />
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

interface RowProps {
  item: ChecklistItem;
  log: ChecklistLog | undefined;
  onToggle: (item: ChecklistItem, completed: boolean) => void;
}

function ChecklistRow({ item, log, onToggle }: RowProps) {
  const done = log?.completed === true;
  return (
    <button
      type="button"
      className={done ? "checklist-row done" : "checklist-row"}
      aria-pressed={done}
      onClick={() => onToggle(item, !done)}
    >
      <span className="check-box" aria-hidden="true">
        {done ? <CheckIcon size={14} strokeWidth={3} /> : <EmptyBoxIcon size={14} />}
      </span>
      <span className="checklist-title">{item.title}</span>
      {typeof item.description === "string" && item.description && (
        <span className="checklist-description">{item.description}</span>
      )}
      <span className="checklist-state">
        {done ? (
          <>
            <ClockIcon size={13} aria-hidden="true" />
            {formatCompletedLabel(log?.completed_at)}
          </>
        ) : (
          "미완료"
        )}
      </span>
    </button>
  );
}
