// What the native host saw go wrong while the page could not (its web view's
// process failed, no web view for a while, another desktop switched to),
// handed to the page to report. The host is trusted, but its list is checked
// like any other input: an entry of the wrong shape is left out and named.
import { isRecord, type DroppedEntry } from "../policyRecords";

export interface HostIncident {
  kind: string;
  at: string;
  seconds?: number;
  detail?: string;
}

const KIND = /^[a-z][a-z0-9_]{0,63}$/;
/** The service keeps an event's metadata small. */
const DETAIL_LIMIT = 500;

function problemOf(entry: unknown): string | null {
  if (!isRecord(entry)) return "the entry is not an object";
  if (typeof entry.kind !== "string" || !KIND.test(entry.kind)) return '"kind" is not a lower-case name';
  if (typeof entry.at !== "string" || !Number.isFinite(Date.parse(entry.at))) return '"at" is not an instant';
  if (entry.seconds !== undefined && !(typeof entry.seconds === "number" && Number.isFinite(entry.seconds) && entry.seconds >= 0)) {
    return '"seconds" is not a number of seconds';
  }
  if (entry.detail !== undefined && typeof entry.detail !== "string") return '"detail" is not a text';
  return null;
}

export function checkedIncidents(value: unknown): { incidents: HostIncident[]; dropped: DroppedEntry[] } {
  const dropped: DroppedEntry[] = [];
  if (value === null || value === undefined) return { incidents: [], dropped };
  if (!Array.isArray(value)) return { incidents: [], dropped: [{ list: "incidents", index: -1, problem: "not a list" }] };
  const incidents: HostIncident[] = [];
  value.forEach((entry: unknown, index) => {
    const problem = problemOf(entry);
    if (problem !== null) {
      dropped.push({ list: "incidents", index, problem });
      return;
    }
    const e = entry as Record<string, unknown>;
    incidents.push({
      kind: e.kind as string,
      at: e.at as string,
      ...(typeof e.seconds === "number" ? { seconds: e.seconds } : {}),
      ...(typeof e.detail === "string" ? { detail: e.detail.slice(0, DETAIL_LIMIT) } : {}),
    });
  });
  return { incidents, dropped };
}
