// Times as a guardian types them: "21:30", "오후 9시 30분", "9시"; durations
// as "90", "1시간 30분", "1:30".

const CLOCK = /^(\d{1,2}):(\d{2})$/;
const KOREAN_CLOCK = /^(오전|오후)?\s*(\d{1,2})\s*시(?:\s*(\d{1,2})\s*분|\s*반)?$/;

/** Minutes since midnight (0 to 1440), or null when the text is no time of day. */
export function parseClock(text: string): number | null {
  const t = text.trim().replace(/\s+/g, " ");
  const plain = CLOCK.exec(t);
  if (plain) return minutesOf(Number(plain[1]), Number(plain[2]));
  const korean = KOREAN_CLOCK.exec(t);
  if (!korean) return null;
  let hours = Number(korean[2]);
  const minutes = korean[3] !== undefined ? Number(korean[3]) : t.endsWith("반") ? 30 : 0;
  if (korean[1]) {
    if (hours < 1 || hours > 12) return null;
    hours = (hours % 12) + (korean[1] === "오후" ? 12 : 0);
  }
  return minutesOf(hours, minutes);
}

function minutesOf(hours: number, minutes: number): number | null {
  if (minutes > 59 || hours > 24 || (hours === 24 && minutes !== 0)) return null;
  return hours * 60 + minutes;
}

const KOREAN_DURATION = /^(?:(\d{1,2})\s*시간)?\s*(?:(\d{1,4})\s*분)?$/;

/** Whole minutes for "90", "90분", "1시간 30분", "2시간" or "1:30", or null. */
export function parseDuration(text: string): number | null {
  const t = text.trim();
  if (/^\d{1,4}$/.test(t)) return Number(t);
  const clock = CLOCK.exec(t);
  if (clock) return Number(clock[2]) > 59 ? null : Number(clock[1]) * 60 + Number(clock[2]);
  const korean = KOREAN_DURATION.exec(t);
  if (!korean || (korean[1] === undefined && korean[2] === undefined)) return null;
  return Number(korean[1] ?? 0) * 60 + Number(korean[2] ?? 0);
}

/** "21:30" for minutes since midnight, the form's own spelling. */
export function clockField(minutes: number): string {
  return `${String(Math.floor(minutes / 60)).padStart(2, "0")}:${String(minutes % 60).padStart(2, "0")}`;
}
