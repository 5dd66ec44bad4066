import { AlertTriangle, Info } from "lucide-react";
import { clockText, dateKey, shortDate } from "../format";
import { eventDetail, eventTitle, isWarning, newestFirst } from "../events";
import { ErrorBox } from "../components/Notice";
import { useResource } from "../useResource";
import type { TabProps } from "./tabProps";

export function EventsTab({ api, pcId, onSignedOut }: TabProps) {
  const events = useResource(`events-${pcId}`, () => api.events(pcId, 100), onSignedOut);
  const list = newestFirst(events.data ?? []);
  return (
    <div className="tab-body">
      <ErrorBox text={events.error} />
      <section className="card">
        <h2>이벤트</h2>
        {list.length === 0 && !events.loading && <p className="muted">기록된 이벤트가 없습니다.</p>}
        <ul className="events">
          {list.map((e, i) => {
            const at = new Date(e.created_at);
            const warn = isWarning(e.event_type);
            return (
              <li key={`${e.created_at}-${i}`} className={warn ? "event warn" : "event"}>
                {warn ? <AlertTriangle size={16} aria-hidden="true" /> : <Info size={16} aria-hidden="true" />}
                <time>
                  {shortDate(dateKey(at))} {clockText(at)}
                </time>
                <span>{eventTitle(e)}</span>
                <span className="muted">{eventDetail(e)}</span>
              </li>
            );
          })}
        </ul>
      </section>
    </div>
  );
}
