import { AlertTriangle, Bell, Info } from "lucide-react";
import { clockText, dateKey, shortDate } from "../format";
import { eventDetails, eventTitle, newestFirst, severityName, severityOf } from "../events";
import { useResource } from "../useResource";
import type { TabProps } from "./tabProps";

const ICONS = { warning: AlertTriangle, notice: Bell, info: Info };

export function EventsTab({ api, pcId, onSignedOut }: TabProps) {
  const events = useResource(`events-${pcId}`, () => api.events(pcId, 100), onSignedOut);
  const list = newestFirst(events.data ?? []);
  return (
    <div className="tab-body">
      <section className="card">
        <h2>이벤트</h2>
        {events.data?.length === 0 && <p className="muted">기록된 이벤트가 없습니다.</p>}
        <ul className="events">
          {list.map((e, i) => {
            const at = new Date(e.created_at);
            const severity = severityOf(e.event_type);
            const Icon = ICONS[severity];
            return (
              <li key={`${e.created_at}-${i}`} className={`event ${severity}`}>
                <Icon size={18} aria-hidden="true" />
                <div className="event-body">
                  <span className="event-head">
                    <span className={`severity ${severity}`}>{severityName(e.event_type)}</span>
                    <time dateTime={e.created_at}>
                      {shortDate(dateKey(at))} {clockText(at)}
                    </time>
                  </span>
                  <strong>{eventTitle(e)}</strong>
                  {eventDetails(e).map((line) => (
                    <span key={line} className="muted">
                      {line}
                    </span>
                  ))}
                </div>
              </li>
            );
          })}
        </ul>
      </section>
    </div>
  );
}
