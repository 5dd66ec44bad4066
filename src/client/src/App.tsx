// Placeholder shell: shows the loading text and the controller's screen state
// until the real screens replace it.
import type { Controller } from "./controller";
import { useControllerState } from "./useController";

export function App({ controller }: { controller: Controller }) {
  const s = useControllerState(controller);
  const locked = !s.decision.allowed || s.paused;
  return (
    <div className={locked ? "client-shell locked" : "client-shell"}>
      {s.loading ? <p className="loading">Norvik을 준비하는 중입니다.</p> : <p>{s.config ? s.decision.reason : "setup"}</p>}
    </div>
  );
}
