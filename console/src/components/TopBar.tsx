import { Bell, Clock3, LogOut, UserCircle2, Users } from "lucide-react";
import type { Route } from "../route";

export function TopBar({
  email,
  unread,
  current,
  onGo,
  onSignOut,
}: {
  email: string;
  unread: number;
  current: Route["page"];
  onGo: (route: Route) => void;
  onSignOut: () => void;
}) {
  return (
    <header className="top-bar">
      <button type="button" className="brand" onClick={() => onGo({ page: "pcs" })}>
        <span className="brand-badge" aria-hidden="true">
          <Clock3 size={18} />
        </span>
        <strong>Norvik</strong>
        <span className="brand-sub">보호자 콘솔</span>
      </button>
      <span className="top-meta">
        <UserCircle2 size={16} aria-hidden="true" />
        <span>{email}</span>
      </span>
      <nav className="top-nav" aria-label="콘솔 메뉴">
        <button
          type="button"
          className="ghost-button"
          aria-current={current === "family" ? "page" : undefined}
          onClick={() => onGo({ page: "family" })}
        >
          <Users size={16} aria-hidden="true" />
          가족
        </button>
        <button
          type="button"
          className="bell-button"
          aria-current={current === "notifications" ? "page" : undefined}
          onClick={() => onGo({ page: "notifications" })}
        >
          <Bell size={18} aria-hidden="true" />
          <span className="sr-only">알림{unread > 0 ? ` ${unread}개 읽지 않음` : ""}</span>
          {unread > 0 && (
            <span className="bell-count" aria-hidden="true" data-testid="unread-count">
              {unread > 99 ? "99+" : unread}
            </span>
          )}
        </button>
      </nav>
      <button type="button" className="ghost-button" onClick={onSignOut}>
        <LogOut size={16} aria-hidden="true" />
        로그아웃
      </button>
    </header>
  );
}
