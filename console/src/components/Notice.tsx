// The red error box and the green confirmation line, as on the PC.
export function ErrorBox({ text }: { text: string }) {
  if (!text) return null;
  return (
    <p className="error-box" role="alert">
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
