import { useEffect, useRef } from "react";

// The red error box and the green confirmation line, as on the PC.
/** With `focus`, the box takes the keyboard focus when it appears (after a failed form). */
export function ErrorBox({ text, focus = false }: { text: string; focus?: boolean }) {
  const box = useRef<HTMLParagraphElement>(null);
  useEffect(() => {
    if (focus && text) box.current?.focus();
  }, [focus, text]);
  if (!text) return null;
  return (
    <p ref={box} className="error-box" role="alert" tabIndex={focus ? -1 : undefined}>
      {text}
    </p>
  );
}

export function DoneLine({ text }: { text: string }) {
  if (!text) return null;
  return (
    <p className="done-line" role="status">
      {text}
    </p>
  );
}
