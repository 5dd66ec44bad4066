import { Lock, Unlock } from "lucide-react";
import { stateLine, type PcView } from "../pcStatus";

/** "사용 가능 · 오후 9:00까지 (45분 남음)" or why the PC is locked, as the PC decides it. */
export function StateLine({ view }: { view: PcView }) {
  const line = stateLine(view);
  return (
    <span className={line.allowed ? "lock-state open" : "lock-state locked"} data-testid="pc-state">
      {line.allowed ? <Unlock size={14} aria-hidden="true" /> : <Lock size={14} aria-hidden="true" />}
      {line.text}
    </span>
  );
}
