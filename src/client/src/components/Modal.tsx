import { useEffect, useRef, type KeyboardEvent, type ReactNode } from "react";
import { inert } from "./inert";

export interface ModalProps {
  role: "dialog" | "alertdialog";
  labelledBy: string;
  describedBy?: string;
  className: string;
  /** Escape does this; a covered dialog (another one lies above it) takes no keys. */
  onEscape?: () => void;
  covered?: boolean;
  children: ReactNode;
}

const FOCUSABLE = "input:not([disabled]), button:not([disabled]), [tabindex]:not([tabindex='-1'])";

/**
 * A modal dialog over a dark backdrop. Focus moves inside when it opens
 * (the element marked data-autofocus, else the first control), Tab cycles
 * within it, and focus returns to where it was when it closes.
 */
export function Modal({ role, labelledBy, describedBy, className, onEscape, covered = false, children }: ModalProps) {
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const root = panel.current;
    const first = root?.querySelector<HTMLElement>("[data-autofocus]") ?? root?.querySelector<HTMLElement>(FOCUSABLE);
    (first ?? root)?.focus();
    return () => {
      if (before && before.isConnected) before.focus();
    };
  }, []);

  function handleKeyDown(event: KeyboardEvent<HTMLDivElement>) {
    if (event.key === "Escape" && onEscape) {
      event.preventDefault();
      onEscape();
      return;
    }
    if (event.key !== "Tab" || !panel.current) return;
    const controls = Array.from(panel.current.querySelectorAll<HTMLElement>(FOCUSABLE));
    if (controls.length === 0) return;
    const first = controls[0]!;
    const last = controls[controls.length - 1]!;
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  }

  return (
    <div className="modal-backdrop" inert={inert(covered)}>
      <div
        ref={panel}
        className={`modal ${className}`}
        role={role}
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-describedby={describedBy}
        tabIndex={-1}
        onKeyDown={handleKeyDown}
      >
        {children}
      </div>
    </div>
  );
}
