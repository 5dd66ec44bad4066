import { OfflineIcon } from "./icons";

/** The amber banner of the dashboard, pause and lock screens; nothing when the text is empty. */
export function WarningBanner({ text }: { text: string }) {
  if (!text) return null;
  return (
    <div className="warning-banner" role="status">
      <OfflineIcon size={18} aria-hidden="true" />
      <span>{text}</span>
    </div>
  );
}

/** The red box of the forms; nothing when the text is empty. */
export function ErrorBox({ text }: { text: string }) {
  if (!text) return null;
  return (
    <div className="error-box" role="alert">
      {text}
    </div>
  );
}
