// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { initialControllerState } from "./controllerState";
import { at, CONFIG, harness } from "./testing/harness";
import { ok } from "./testing/fakeService";
import { App } from "./App";
import { shownSignature, useControllerState } from "./useController";
import type { Controller, ControllerState } from "./controller";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("shownSignature", () => {
  const unregistered = { ...initialControllerState(at(10, 0, 5)), loading: false };
  const registered = { ...unregistered, config: CONFIG };
  it.each<[string, ControllerState, Partial<ControllerState>, boolean]>([
    ["a clock tick within the shown minute", registered, { clock: at(10, 0, 50) }, false],
    ["a new sync instant", registered, { state: { ...registered.state, syncedAt: "2026-01-05T01:00:10.000Z" } }, false],
    ["a new sampled slot", registered, { lastSampledSlot: "2026-01-05T01:00:00.000Z" }, false],
    ["the next minute, registered", registered, { clock: at(10, 1, 0) }, true],
    // The setup screen's clock follows the ticks by itself.
    ["the next minute, unregistered", unregistered, { clock: at(10, 1, 0) }, false],
    ["the next day, unregistered", unregistered, { clock: new Date(2026, 0, 6, 10, 0, 5) }, true],
    ["a banner", unregistered, { errorText: "네트워크 연결이 불안정합니다. 마지막 정책을 유지합니다." }, true],
    ["a used minute", registered, { state: { ...registered.state, usageDaily: { ...registered.state.usageDaily, used_minutes: 1 } } }, true],
    ["an opened dialog", registered, { exitRequested: true }, true],
  ])("%s changes what shows: %s", (_name, base, patch, changes) => {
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

  it("leaves an idle setup screen unrendered at the minute while its clock turns", async () => {
    const h = harness({ now: at(10, 0, 0), config: null, served: null });
    await act(() => h.start());
    const { container } = render(<App controller={h.controller} shell={null} />);
    const shown = renderCounted(h.controller);
    const rendersAtStart = shown.length;
    const clock = () => container.querySelector(".clock")?.textContent;
    expect(container.querySelector(".setup-screen")).not.toBeNull();
    expect(clock()).toBe("오전 10:00");

    await act(() => h.advance(60_000)); // four clock ticks, the last one in 10:01
    expect(clock()).toBe("오전 10:01");
    expect(shown.length).toBe(rendersAtStart);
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
