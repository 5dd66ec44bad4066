import { Clock3, LogOut, UserCircle2 } from "lucide-react";

export function TopBar({ email, onHome, onSignOut }: { email: string; onHome: () => void; onSignOut: () => void }) {
  return (
    <header className="top-bar">
      <button type="button" className="brand" onClick={onHome}>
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
      <button type="button" className="ghost-button" onClick={onSignOut}>
        <LogOut size={16} aria-hidden="true" />
        로그아웃
      </button>
    </header>
  );
}
