export function formatMinutes(total: number): string;
export function timeIn(iso: string, zone: string): string;
export function renderMail(batch: unknown, consoleUrl: string): { to: string; subject: string; text: string };
