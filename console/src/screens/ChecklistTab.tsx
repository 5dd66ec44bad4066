import { useState } from "react";
import { ArrowDown, ArrowUp, Check, Pencil, Square, Trash2 } from "lucide-react";
import type { ChecklistEntry, Result } from "../api";
import { clockText } from "../format";
import { pcDay } from "../pcStatus";
import { ErrorBox } from "../components/Notice";
import { useResource } from "../useResource";
import type { TabProps } from "./tabProps";

export function ChecklistTab({ api, pcId, view, onSignedOut }: TabProps) {
  // The PC's own day, refreshed on the list's period so the child's ticks show.
  const day = pcDay(view.pc, view.now);
  const items = useResource(`checklist-${pcId}-${day}`, () => api.listChecklist(pcId, day), onSignedOut);
  const [title, setTitle] = useState("");
  const [error, setError] = useState("");
  const [editing, setEditing] = useState<{ id: string; title: string } | null>(null);
  const list = items.data ?? [];

  async function run(work: () => Promise<Result<unknown>>): Promise<boolean> {
    setError("");
    const result = await work();
    if (!result.ok) {
      if (result.signedOut) onSignedOut(result.message);
      setError(result.message);
      return false;
    }
    await items.reload();
    return true;
  }

  function valid(text: string): boolean {
    if (text.trim() === "" || text.trim().length > 200) {
      setError("항목 이름은 1자에서 200자 사이로 입력해 주세요.");
      return false;
    }
    return true;
  }

  async function add() {
    if (!valid(title)) return;
    const last = list.reduce((max, i) => Math.max(max, i.sort_order), 0);
    if (await run(() => api.addChecklistItem(pcId, title.trim(), last + 1))) setTitle("");
  }

  function move(index: number, by: -1 | 1) {
    const order = list.map((i) => i.id);
    const [id] = order.splice(index, 1);
    order.splice(index + by, 0, id as string);
    void run(() => api.reorderChecklist(pcId, order));
  }

  async function rename() {
    if (!editing || !valid(editing.title)) return;
    if (await run(() => api.renameChecklistItem(editing.id, editing.title.trim()))) setEditing(null);
  }

  const done = list.filter((i) => i.completed).length;
  return (
    <div className="tab-body">
      <ErrorBox text={error} />
      <section className="card">
        <h2>
          오늘 체크리스트 {items.data && <span className="muted">{done} / {list.length}</span>}
        </h2>
        {items.data?.length === 0 && <p className="muted">등록된 항목이 없습니다.</p>}
        <ul className="checklist">
          {list.map((item: ChecklistEntry, index) => (
            <li key={item.id} className={item.completed ? "check-row done" : "check-row"} aria-label={item.title}>
              <span className="check-box" role="img" aria-label={item.completed ? "완료" : "미완료"}>
                {item.completed ? <Check size={18} aria-hidden="true" /> : <Square size={18} aria-hidden="true" />}
              </span>
              {editing?.id === item.id ? (
                <form
                  className="rename-form"
                  onSubmit={(e) => {
                    e.preventDefault();
                    void rename();
                  }}
                >
                  <input
                    aria-label="새 이름"
                    value={editing.title}
                    onChange={(e) => setEditing({ id: item.id, title: e.target.value })}
                  />
                  <button type="submit" className="primary-button small">
                    저장
                  </button>
                </form>
              ) : (
                <span className="check-title">{item.title}</span>
              )}
              <span className="muted check-when">
                {item.completed && item.completed_at ? `${clockText(new Date(item.completed_at))} 완료` : "미완료"}
              </span>
              <span className="row-buttons">
                <button type="button" className="icon-button" aria-label={`${item.title} 위로`} disabled={index === 0} onClick={() => move(index, -1)}>
                  <ArrowUp size={18} aria-hidden="true" />
                </button>
                <button
                  type="button"
                  className="icon-button"
                  aria-label={`${item.title} 아래로`}
                  disabled={index === list.length - 1}
                  onClick={() => move(index, 1)}
                >
                  <ArrowDown size={18} aria-hidden="true" />
                </button>
                <button type="button" className="icon-button" aria-label={`${item.title} 이름 바꾸기`} onClick={() => setEditing({ id: item.id, title: item.title })}>
                  <Pencil size={18} aria-hidden="true" />
                </button>
                <button type="button" className="icon-button" aria-label={`${item.title} 삭제`} onClick={() => void run(() => api.removeChecklistItem(item.id))}>
                  <Trash2 size={18} aria-hidden="true" />
                </button>
              </span>
            </li>
          ))}
        </ul>
        <form
          className="button-row"
          onSubmit={(e) => {
            e.preventDefault();
            void add();
          }}
        >
          <label className="inline-field grow">
            <span>새 항목</span>
            <input placeholder="예: 숙제하기" value={title} onChange={(e) => setTitle(e.target.value)} />
          </label>
          <button type="submit" className="primary-button">
            항목 추가
          </button>
        </form>
      </section>
    </div>
  );
}
