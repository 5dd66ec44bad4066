// Loads every PC with what its state line needs, in as few calls as the
// service allows: its clock, the overview, and each PC's week of rules.
import type { ConsoleApi, PcSummary, Result } from "./api";
import { pcDay, type PcView } from "./pcStatus";

/** How often every page asks the service again. */
export const REFRESH_MS = 15_000;

export async function loadPcViews(api: ConsoleApi): Promise<Result<PcView[]>> {
  const [time, overview] = await Promise.all([api.serviceTime(), api.overview()]);
  if (!time.ok) return time;
  if (!overview.ok) return overview;
  const now = new Date(time.value.now);
  const loadedAt = Date.now();
  const rows = await countedOnOwnDays(api, overview.value, now);
  if (!rows.ok) return rows;
  const weeks = await Promise.all(rows.value.map((pc) => api.listSchedules(pc.id)));
  const views: PcView[] = [];
  for (const [i, pc] of rows.value.entries()) {
    const week = weeks[i]!;
    if (!week.ok) return week;
    views.push({ pc, schedules: week.value, now, loadedAt });
  }
  return { ok: true, value: views };
}

/** Rows counted on a day other than the PC's own are asked again for that day. */
async function countedOnOwnDays(api: ConsoleApi, rows: PcSummary[], now: Date): Promise<Result<PcSummary[]>> {
  const days = [...new Set(rows.map((pc) => pcDay(pc, now)).filter((day, i) => rows[i]!.usage_date !== day))];
  const byDay = new Map<string, PcSummary[]>();
  for (const day of days) {
    const again = await api.overview(day);
    if (!again.ok) return again;
    byDay.set(day, again.value);
  }
  return {
    ok: true,
    value: rows.map((pc) => {
      const day = pcDay(pc, now);
      if (pc.usage_date === day) return pc;
      return byDay.get(day)?.find((p) => p.id === pc.id) ?? pc;
    }),
  };
}
