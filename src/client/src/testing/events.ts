// The policy events a controller under test made: those the service took, and
// those still waiting in their queue (without the time they carry).
import type { Harness } from "./harness";

export interface SeenEvent {
  type: unknown;
  metadata: unknown;
}

export function events(h: Harness): SeenEvent[] {
  const sent = h.service.calls
    .filter((c) => c.name === "client_log_policy_event" && c.failed === false)
    .map((c) => ({ type: c.params.p_event_type, metadata: c.params.p_metadata }));
  const queue = (h.host.file("policy_event_queue.json") ?? []) as Array<{ eventType: string; metadata: Record<string, unknown> }>;
  const queued = queue.map((e) => {
    const { occurredAt: _when, ...metadata } = e.metadata;
    return { type: e.eventType, metadata };
  });
  return [...sent, ...queued];
}

export const eventsOf = (h: Harness, type: string): SeenEvent[] => events(h).filter((e) => e.type === type);
