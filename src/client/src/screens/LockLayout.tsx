import type { ReactNode } from "react";
import { WarningBanner } from "../components/Banners";
import { ChecklistCard } from "../components/ChecklistCard";
import type { ChecklistItem, ChecklistLog } from "../policy";

export interface LockLayoutProps {
  className: string;
  icon: ReactNode;
  heading: string;
  text: ReactNode;
  errorText: string;
  buttons: ReactNode;
  items: readonly ChecklistItem[];
  logs: readonly ChecklistLog[];
  onToggle: (item: ChecklistItem, completed: boolean) => void;
}

/** The pause and lock screens: the message on the left, the checklist in the side panel. */
export function LockLayout({ className, icon, heading, text, errorText, buttons, items, logs, onToggle }: LockLayoutProps) {
  return (
    <main className={`lock-layout ${className}`}>
      <section className="lock-content">
        <span className="lock-icon" aria-hidden="true">
          {icon}
        </span>
        <h1>{heading}</h1>
        <p className="lock-text">{text}</p>
        <WarningBanner text={errorText} />
        <div className="lock-buttons">{buttons}</div>
      </section>
      <aside className="lock-side">
        <ChecklistCard items={items} logs={logs} onToggle={onToggle} />
      </aside>
    </main>
  );
}
