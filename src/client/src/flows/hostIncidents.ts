// What the native host saw go wrong while the page could not (its web view's
// process failed, no web view for a while, another desktop switched to),
// handed to the page to report. The host is trusted, but its list is checked
// like any other input: an entry of the wrong shape is left out and named.
// The host keeps each entry (across restarts too) until the page confirms it
// by its id; the id, a UUID, is also the report's request id, so an entry
// handed out again after the page died mid-way is still one event.
import { isRecord, type DroppedEntry } from "../policyRecords";

export interface HostIncident {
  id?: string;
  kind: string;
  at: string;
  seconds?: number;
  detail?: string;
}

const KIND = /^[a-z][a-z0-9_]{0,63}$/;
const ID = /^[0-9a-f-]{1,64}$/;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

/** The request id to report an incident under: its own when it is a UUID. */
export function requestIdOf(incident: HostIncident): string | undefined {
  return incident.id !== undefined && UUID.test(incident.id) ? incident.id : undefined;
}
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
  if (entry.id !== undefined && !(typeof entry.id === "string" && ID.test(entry.id))) return '"id" is not an id';
  return null;
}

/**
 * The well-formed entries, what was left out, and the ids of every entry
 * that has one (a malformed entry too, once named, is confirmed).
 */
export function checkedIncidents(value: unknown): { incidents: HostIncident[]; dropped: DroppedEntry[]; ids: string[] } {
  const dropped: DroppedEntry[] = [];
  const ids: string[] = [];
  if (value === null || value === undefined) return { incidents: [], dropped, ids };
  if (!Array.isArray(value)) return { incidents: [], dropped: [{ list: "incidents", index: -1, problem: "not a list" }], ids };
  const incidents: HostIncident[] = [];
  value.forEach((entry: unknown, index) => {
    if (isRecord(entry) && typeof entry.id === "string" && ID.test(entry.id)) ids.push(entry.id);
    const problem = problemOf(entry);
    if (problem !== null) {
      dropped.push({ list: "incidents", index, problem });
      return;
    }
    const e = entry as Record<string, unknown>;
    incidents.push({
      ...(typeof e.id === "string" ? { id: e.id } : {}),
      kind: e.kind as string,
      at: e.at as string,
      ...(typeof e.seconds === "number" ? { seconds: e.seconds } : {}),
      ...(typeof e.detail === "string" ? { detail: e.detail.slice(0, DETAIL_LIMIT) } : {}),
    });
  });
  return { incidents, dropped, ids };
}
