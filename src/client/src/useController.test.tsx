// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { initialControllerState } from "./controllerState";
import { at, harness } from "./testing/harness";
import { ok } from "./testing/fakeService";
import { shownSignature, useControllerState } from "./useController";
import type { Controller, ControllerState } from "./controller";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("shownSignature", () => {
  const base = { ...initialControllerState(at(10, 0, 5)), loading: false };
  it.each<[string, Partial<ControllerState>, boolean]>([
    ["a clock tick within the shown minute", { clock: at(10, 0, 50) }, false],
    ["a new sync instant", { state: { ...base.state, syncedAt: "2026-01-05T01:00:10.000Z" } }, false],
    ["a new sampled slot", { lastSampledSlot: "2026-01-05T01:00:00.000Z" }, false],
    ["the next minute", { clock: at(10, 1, 0) }, true],
    ["a banner", { errorText: "네트워크 연결이 불안정합니다. 마지막 정책을 유지합니다." }, true],
    ["a used minute", { state: { ...base.state, usageDaily: { ...base.state.usageDaily, used_minutes: 1 } } }, true],
    ["an opened dialog", { exitRequested: true }, true],
  ])("%s changes what shows: %s", (_name, patch, changes) => {
    expect(shownSignature({ ...base, ...patch }) !== shownSignature(base)).toBe(changes);
  });
});

function renderCounted(controller: Controller) {
  const shown: ControllerState[] = [];
  function Probe() {
    shown.push(useControllerState(controller));
    return null;
  }
  render(<Probe />);
  return shown;
}

describe("useControllerState", () => {
  it("renders an idle dashboard once a minute, not at every tick or poll", async () => {
    const h = harness({ now: at(10, 0, 0), served: null });
    let polls = 0;
    // Every poll answers with a new sync instant and nothing else new.
    h.service.on("client_poll", () =>
      ok({ success: true, pc: { forced_lock: false }, syncedAt: new Date(Date.parse("2026-01-05T01:00:00Z") + ++polls * 1000).toISOString() }),
    );
    await act(() => h.start());
    const shown = renderCounted(h.controller);
    const rendersAtStart = shown.length;

    await act(() => h.advance(59_000)); // three clock ticks and six polls inside 10:00
    expect(polls).toBeGreaterThanOrEqual(6);
    expect(shown.length).toBe(rendersAtStart);

    await act(() => h.advance(1_000)); // 10:01: the clock's minute and a counted minute
    expect(shown.length).toBeGreaterThan(rendersAtStart);
    expect(shown.at(-1)?.clock.getMinutes()).toBe(1);
  });

  it("renders at once when a poll brings something that shows", async () => {
    const h = harness({ now: at(10, 0, 0), served: null });
    await act(() => h.start());
    const shown = renderCounted(h.controller);
    h.service.on("client_poll", () =>
      ok({ success: true, pc: { forced_lock: true }, syncedAt: "2026-01-05T01:00:10.000Z" }),
    );
    await act(() => h.advance(10_000));
    expect(shown.at(-1)?.decision.reason).toBe("FORCED_LOCK");
  });
});
