// The service module and the flows against a running backend stand-in.
// Runs only when NORVIK_CONTRACT_URL (and NORVIK_CONTRACT_KEY) name one; the
// stand-in's admin command line (NORVIK_BACKEND_DIR selects the instance)
// prepares the guardian's side.
import { execFile } from "node:child_process";
import { randomUUID } from "node:crypto";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { isRecord, type ClientState } from "./clientState";
import { createController, type Controller } from "./controller";
import { dateKey, decidePolicy, type ChecklistItem } from "./policy";
import { createSupabaseService, type Service } from "./service";
import { createFakeHost } from "./testing/fakeHost";

const URL_BASE = process.env.NORVIK_CONTRACT_URL ?? "";
const KEY = process.env.NORVIK_CONTRACT_KEY ?? "sb_publishable_NorvikLocalDevelopmentOnly_Key1";
const ADMIN = fileURLToPath(new URL("../../../backend/dev/admin", import.meta.url));
const run = promisify(execFile);

async function admin(...args: string[]): Promise<string> {
  const { stdout } = await run(ADMIN, args, { env: process.env });
  return stdout.trim();
}

interface Guardian {
  email: string;
  password: string;
  id: string;
}

async function newGuardian(): Promise<Guardian> {
  const email = `guardian-${randomUUID()}@example.com`;
  const password = `pw-${randomUUID()}`;
  const id = await admin("create-guardian", email, password);
  return { email, password, id };
}

function firstRow(data: unknown): Record<string, unknown> {
  const row: unknown = Array.isArray(data) ? data[0] : data;
  expect(isRecord(row)).toBe(true);
  return row as Record<string, unknown>;
}

describe.skipIf(!URL_BASE)("backend service contract", () => {
  let service: Service;
  let guardian: Guardian;
  const controllers: Controller[] = [];

  beforeAll(async () => {
    // The stand-in checks passwords slowly on a loaded machine; the client's own
    // limit for a hung call is tested elsewhere, against a transport that hangs.
    service = createSupabaseService({ url: URL_BASE, key: KEY, timeoutMs: 60_000 });
    guardian = await newGuardian();
  });

  afterEach(() => {
    for (const c of controllers.splice(0)) c.dispose();
  });

  /** The service's time, from its answer to the control poll: tests take their dates from it. */
  async function serviceNow(pc: { p_pc_id: string; p_machine_id: string }): Promise<Date> {
    const { data, error } = await service.call("client_poll", pc);
    expect(error).toBeNull();
    return new Date(String((data as { syncedAt: string }).syncedAt));
  }

  /** A registered device made through the procedure, as the setup screen does. */
  async function registerDevice() {
    const code = await admin("create-code", guardian.email);
    const machineId = randomUUID();
    const { data, error } = await service.call("register_pc_client", {
      p_registration_code: code,
      p_pc_name: "거실-PC",
      p_machine_id: machineId,
      p_time_zone: "Asia/Seoul",
    });
    expect(error).toBeNull();
    const row = firstRow(data);
    return { code, machineId, row, pcId: String(row.pc_id) };
  }

  it("registers with a fresh code and refuses it a second time", async () => {
    const device = await registerDevice();
    expect(device.row).toMatchObject({ success: true, guardian_id: guardian.id });
    expect(typeof device.row.pc_id).toBe("string");

    const again = await service.call("register_pc_client", {
      p_registration_code: device.code,
      p_pc_name: "다른-PC",
      p_machine_id: randomUUID(),
      p_time_zone: null,
    });
    expect(firstRow(again.data)).toMatchObject({ success: false, message: "ALREADY_REGISTERED" });

    const unknown = await service.call("register_pc_client", {
      p_registration_code: "PC-NONE-XXXX",
      p_pc_name: "PC",
      p_machine_id: randomUUID(),
      p_time_zone: null,
    });
    expect(firstRow(unknown.data)).toMatchObject({ success: false, message: "INVALID_CODE" });
  });

  // Four admin commands, each its own psql run: slow on a loaded machine, not a measure.
  it("serves a state that the decision reads, and counts reported minutes", { timeout: 60_000 }, async () => {
    const { pcId, machineId } = await registerDevice();
    const now = await serviceNow({ p_pc_id: pcId, p_machine_id: machineId });
    await admin("set-schedule", pcId, String(now.getDay()), "90", "on", "00:00-23:59");
    await admin("add-bonus", pcId, "15", dateKey(now));
    const pc = { p_pc_id: pcId, p_machine_id: machineId };

    expect((await service.call("client_increment_usage_daily", { ...pc, p_usage_date: dateKey(now), p_minutes: 1 })).error).toBeNull();
    const { data, error } = await service.call("get_client_state", { ...pc, p_target_date: dateKey(now) });
    expect(error).toBeNull();
    const state = data as ClientState;
    expect(state).toMatchObject({ success: true, usageDaily: { pc_id: pcId, usage_date: dateKey(now), used_minutes: 1 } });
    for (const list of ["schedules", "scheduleWindows", "bonusTimes", "checklistItems", "checklistLogs"]) {
      expect(Array.isArray((state as Record<string, unknown>)[list])).toBe(true);
    }
    expect(typeof state.syncedAt).toBe("string");

    const decision = decidePolicy({
      now,
      schedules: state.schedules,
      scheduleWindows: state.scheduleWindows,
      bonusTimes: state.bonusTimes,
      usageDaily: state.usageDaily,
      forcedLock: false,
    });
    expect(decision.remainingMinutes).toBe(90 + 15 - 1);
  });

  it("passes the guardian's forced lock, and no request before one is made, to the poll", async () => {
    const { pcId, machineId } = await registerDevice();
    const pc = { p_pc_id: pcId, p_machine_id: machineId };
    await admin("forced-lock", pcId, "on");
    const { data, error } = await service.call("client_poll", pc);
    expect(error).toBeNull();
    expect(data).toMatchObject({ success: true, pc: { forced_lock: true }, request: null });
    await admin("forced-lock", pcId, "off");
    expect((await service.call("client_poll", pc)).data).toMatchObject({ pc: { forced_lock: false } });
  });

  it("accepts every report the flows send, and refuses a stranger's", async () => {
    const { pcId, machineId } = await registerDevice();
    const itemId = await admin("add-checklist-item", pcId, "숙제");
    const pc = { p_pc_id: pcId, p_machine_id: machineId };
    const now = await serviceNow(pc);
    const today = dateKey(now);
    const minute = new Date(Math.floor(now.getTime() / 60_000) * 60_000 - 5 * 60_000);
    const reports = [
      service.call("client_heartbeat", pc),
      service.call("client_insert_usage_log", {
        ...pc,
        p_logged_at: new Date(minute.getTime() + 3_000).toISOString(),
        p_logged_minute: minute.toISOString(),
        p_process_name: "notepad.exe",
        p_window_title: null,
        p_url: null,
        p_domain: null,
      }),
      service.call("client_complete_checklist", { ...pc, p_checklist_item_id: itemId, p_target_date: today, p_completed: true }),
      service.call("client_log_policy_event", {
        ...pc,
        p_event_type: "EXIT_AUTH_FAILED",
        p_message: "Guardian exit authentication failed.",
        p_metadata: { email: guardian.email },
      }),
    ];
    for (const result of await Promise.all(reports)) expect(result.error).toBeNull();

    // Another machine id is a service error, which the flows queue or show.
    const stranger = await service.call("client_increment_usage_daily", {
      p_pc_id: pcId,
      p_machine_id: randomUUID(),
      p_usage_date: today,
      p_minutes: 1,
    });
    expect(stranger).toEqual({ data: null, error: { message: "PC_NOT_AUTHORIZED" } });
  });

  // Three real sign-ins (bcrypt password checks) and a registration: slow on a loaded machine, not a measure.
  it("approves the exit only for the PC's own guardian, and keeps later calls on the public key", { timeout: 120_000 }, async () => {
    const other = await newGuardian();
    const { pcId, machineId } = await registerDevice();
    await expect(service.signIn(guardian.email, guardian.password, pcId)).resolves.toEqual({
      userId: guardian.id,
      approved: true,
      error: null,
    });
    await expect(service.signIn(other.email, other.password, pcId)).resolves.toMatchObject({
      userId: other.id,
      approved: false,
    });
    const wrong = await service.signIn(guardian.email, "not-the-password", pcId);
    expect(wrong).toEqual({ userId: null, approved: false, error: { message: "Invalid login credentials" } });
    // A guardian's token on the shared client would be refused by (or act
    // through) the device procedures; the public key keeps working.
    expect((await service.call("client_heartbeat", { p_pc_id: pcId, p_machine_id: machineId })).error).toBeNull();
  });

  it("takes a fresh client from registration to a synchronised policy", async () => {
    const code = await admin("create-code", guardian.email);
    const host = createFakeHost();
    host.machineId = randomUUID();
    const controller = createController({ host, service: () => service });
    controllers.push(controller);
    await controller.start();
    await controller.registerPc(" 공부방-PC ", ` ${code.toLowerCase()} `);
    expect(controller.getState()).toMatchObject({ errorText: "", config: { guardianId: guardian.id, pcName: "공부방-PC" } });
    await vi.waitFor(() => expect(controller.getState().state.syncedAt).not.toBe(""), { timeout: 5_000 });
    expect(controller.getState().errorText).toBe("");
    expect(host.file("policy_cache.json")).toMatchObject({ success: true });

    const item = { id: await admin("add-checklist-item", controller.getState().config?.pcId ?? "", "독서") } as ChecklistItem;
    await controller.toggleChecklistItem(item, true);
    expect(host.file("checklist_queue.json") ?? []).toEqual([]);
    expect(controller.getState().state.checklistLogs).toMatchObject([{ checklist_item_id: item.id, completed: true }]);
  });
});
