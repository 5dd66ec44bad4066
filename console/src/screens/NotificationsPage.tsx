import { useEffect, useState } from "react";
import { Bell, BellRing } from "lucide-react";
import type { ConsoleApi } from "../api";
import { DoneLine, ErrorBox } from "../components/Notice";
import { clockText, dateKey, shortDate } from "../format";
import { MAIL_KINDS, notificationText, type NotificationItem } from "../notifications";
import type { Route } from "../route";
import type { NotificationFeed } from "../useNotificationFeed";

interface Props {
  api: ConsoleApi;
  feed: NotificationFeed;
  go: (route: Route) => void;
  onSignedOut: (message: string) => void;
}

type Permission = NotificationPermission | "unsupported";
const currentPermission = (): Permission => (typeof Notification === "undefined" ? "unsupported" : Notification.permission);

export function NotificationsPage({ api, feed, go, onSignedOut }: Props) {
  const [error, setError] = useState("");
  const [permission, setPermission] = useState<Permission>(currentPermission);
  const items = feed.items ?? [];

  async function markRead(ids: number[] | null) {
    const result = await api.markRead(ids);
    if (!result.ok) {
      if (result.signedOut) onSignedOut(result.message);
      setError(result.message);
      return;
    }
    setError("");
    await feed.reload();
  }

  function open(item: NotificationItem) {
    if (!item.read) void markRead([item.id]);
    const reports = item.payload?.reports;
    const reportPc = Array.isArray(reports) ? (reports[0] as { pcId?: string } | undefined)?.pcId : undefined;
    const pcId = item.pcId ?? reportPc;
    if (!pcId) return;
    const tab = item.kind === "weekly_report" ? "report" : item.kind === "time_request" ? "today" : "events";
    go({ page: "pc", pcId, tab });
  }

  return (
    <section className="page">
      <div className="page-head">
        <h1>
          <Bell size={22} aria-hidden="true" /> 알림
        </h1>
        {feed.unread > 0 && (
          <button type="button" className="secondary-button page-head-end" onClick={() => void markRead(null)}>
            모두 읽음으로 표시
          </button>
        )}
      </div>
      <ErrorBox text={error || feed.error} />
      <section className="card form-stack" aria-labelledby="browser-title">
        <h2 id="browser-title">브라우저 알림</h2>
        {permission === "granted" && <p className="muted">이 콘솔이 열려 있는 동안 새 알림을 브라우저 알림으로도 띄웁니다.</p>}
        {permission === "denied" && <p className="muted">브라우저 설정에서 이 사이트의 알림이 막혀 있습니다.</p>}
        {permission === "unsupported" && <p className="muted">이 브라우저는 알림을 띄울 수 없습니다.</p>}
        {permission === "default" && (
          <div className="button-row">
            <p className="muted grow">시간 요청이 오면 이 콘솔이 열려 있는 동안 바로 알려 드립니다.</p>
            <button
              type="button"
              className="primary-button"
              onClick={() => void Notification.requestPermission().then(setPermission, () => setPermission(currentPermission()))}
            >
              <BellRing size={16} aria-hidden="true" />
              브라우저 알림 켜기
            </button>
          </div>
        )}
      </section>
      <section className="card" aria-labelledby="list-title">
        <h2 id="list-title">최근 알림{feed.unread > 0 ? ` · 읽지 않음 ${feed.unread}개` : ""}</h2>
        {feed.items && items.length === 0 && <p className="muted">아직 알림이 없습니다.</p>}
        <ul className="notification-list">
          {items.map((item) => {
            const { title, body } = notificationText(item);
            const at = new Date(item.createdAt);
            return (
              <li key={item.id} className={item.read ? "notification read" : "notification unread"}>
                <button type="button" className="notification-main" onClick={() => open(item)}>
                  <span className="notification-head">
                    {!item.read && <span className="tag">새 알림</span>}
                    <strong>{title}</strong>
                  </span>
                  <span>{body}</span>
                  <time className="muted" dateTime={item.createdAt}>
                    {shortDate(dateKey(at))} {clockText(at)}
                  </time>
                </button>
              </li>
            );
          })}
        </ul>
      </section>
      <MailSettings api={api} onSignedOut={onSignedOut} />
    </section>
  );
}

function MailSettings({ api, onSignedOut }: { api: ConsoleApi; onSignedOut: (message: string) => void }) {
  const [kinds, setKinds] = useState<string[] | null>(null);
  const [error, setError] = useState("");
  const [done, setDone] = useState("");

  useEffect(() => {
    void api.mailKinds().then((r) => {
      if (r.ok) setKinds(r.value);
      else {
        if (r.signedOut) onSignedOut(r.message);
        setError(r.message);
      }
    });
  }, [api, onSignedOut]);

  async function save() {
    if (!kinds) return;
    const result = await api.setMailKinds(kinds);
    if (!result.ok) {
      if (result.signedOut) onSignedOut(result.message);
      setError(result.message);
      setDone("");
      return;
    }
    setError("");
    setDone("메일 알림 설정을 저장했습니다.");
  }

  return (
    <form
      className="card form-stack"
      aria-labelledby="mail-title"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <h2 id="mail-title">메일로 받을 알림</h2>
      <p className="muted">몇 분 사이에 생긴 알림은 한 통의 메일로 모아 보냅니다. 시간은 가족의 표준 시간대로 적습니다.</p>
      <ErrorBox text={error} />
      <DoneLine text={done} />
      {kinds && (
        <fieldset className="check-list">
          <legend className="sr-only">메일로 받을 알림 종류</legend>
          {MAIL_KINDS.map(({ kind, label }) => (
            <label key={kind} className="check-field">
              <input
                type="checkbox"
                checked={kinds.includes(kind)}
                onChange={(e) => setKinds(e.target.checked ? [...kinds, kind] : kinds.filter((k) => k !== kind))}
              />
              {label}
            </label>
          ))}
        </fieldset>
      )}
      <div>
        <button type="submit" className="primary-button" disabled={!kinds}>
          메일 설정 저장
        </button>
      </div>
    </form>
  );
}
