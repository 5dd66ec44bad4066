// The push against a running backend stand-in: a registered client joins its
// PC's topic, polls once a minute, and still sees the guardian's lock within
// seconds. Runs only when NORVIK_CONTRACT_URL names a stand-in.
import { execFile } from "node:child_process";
import { randomUUID } from "node:crypto";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { afterEach, describe, expect, it, vi } from "vitest";
import WebSocket from "ws";
import { createController, type Controller } from "./controller";
import { createPushLink, pushSocketUrl, webSocketOpener } from "./push";
import { createSupabaseService, type Service } from "./service";
import { createFakeHost } from "./testing/fakeHost";

const URL_BASE = process.env.NORVIK_CONTRACT_URL ?? "";
const KEY = process.env.NORVIK_CONTRACT_KEY ?? "sb_publishable_NorvikLocalDevelopmentOnly_Key1";
const ADMIN = fileURLToPath(new URL("../../../backend/dev/admin", import.meta.url));
const run = promisify(execFile);
const admin = async (...args: string[]) => (await run(ADMIN, args, { env: process.env })).stdout.trim();

describe.skipIf(!URL_BASE)("the push against the stand-in", () => {
  const controllers: Controller[] = [];
  afterEach(() => controllers.splice(0).forEach((c) => c.dispose()));

  it("brings the guardian's forced lock to a joined client within seconds while it polls once a minute", { timeout: 90_000 }, async () => {
    const email = `guardian-${randomUUID()}@example.com`;
    await admin("create-guardian", email, `pw-${randomUUID()}`);
    const code = await admin("create-code", email);
    const real = createSupabaseService({ url: URL_BASE, key: KEY, timeoutMs: 60_000 });
    const polls: Array<Record<string, unknown>> = [];
    const service: Service = {
      call(name, params) {
        if (name === "client_poll") polls.push({ ...params, at: Date.now() });
        return real.call(name, params);
      },
      signIn: (email, password, pc) => real.signIn(email, password, pc),
    };
    const host = createFakeHost();
    host.machineId = randomUUID();
    const controller = createController({
      host,
      service: () => service,
      push: (handlers) =>
        createPushLink(pushSocketUrl({ url: URL_BASE, key: KEY }), webSocketOpener(WebSocket), handlers),
    });
    controllers.push(controller);
    await controller.start();
    await controller.registerPc("거실-PC", code);
    const pcId = controller.getState().config?.pcId ?? "";
    expect(pcId).not.toBe("");

    // Joined: the poll then carries the heartbeat.
    await vi.waitFor(() => expect(polls.some((p) => p.p_heartbeat === true)).toBe(true), { timeout: 20_000, interval: 100 });
    expect(controller.getState().state.pc?.forced_lock).toBe(false);
    const lockedAt = Date.now();
    expect(await admin("forced-lock", pcId, "on")).toBe("true");
    // Within seconds, where the next poll of the minute is still far off.
    await vi.waitFor(() => expect(controller.getState().state.pc?.forced_lock).toBe(true), { timeout: 10_000, interval: 50 });
    expect(polls.some((p) => (p.at as number) >= lockedAt)).toBe(true);
  });
});
