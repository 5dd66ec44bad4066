export function sendPass(
  settings: { service: { url: string; key: string }; consoleUrl: string; from: string },
  transport: { sendMail(mail: { from: string; to: string; subject: string; text: string }): Promise<unknown> },
  log?: (line: string) => void,
): Promise<{ sent: number; failed: number }>;
