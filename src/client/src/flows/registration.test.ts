import { afterEach, describe, expect, it, vi } from "vitest";
import { fail, ok } from "../testing/fakeService";
import { harness } from "../testing/harness";

afterEach(() => {
  vi.useRealTimers();
});

async function unregistered() {
  const h = harness({ config: null, cache: null });
  await h.start();
  return h;
}

describe("registration", () => {
  it("sends the trimmed name and upper-cased code, stores the config and starts the timers", async () => {
    const h = await unregistered();
    h.host.machineId = "machine-7";
    h.service.on("register_pc_client", () => ok({ success: true, pc_id: "pc-7", guardian_id: "g-7" }));
    await h.controller.registerPc("  거실-PC ", "  pc-abcd-efgh ");
    expect(h.service.callsOf("register_pc_client")).toEqual([
      // The system's zone (TZ of the test run) is recorded with the PC.
      { p_registration_code: "PC-ABCD-EFGH", p_pc_name: "거실-PC", p_machine_id: "machine-7", p_time_zone: "Asia/Seoul" },
    ]);
    const config = {
      pcId: "pc-7",
      guardianId: "g-7",
      pcName: "거실-PC",
      machineId: "machine-7",
      registeredAt: new Date(2026, 0, 5, 10).toISOString(),
    };
    expect(h.host.file("config.json")).toEqual(config);
    expect(h.controller.getState().config).toEqual(config);
    await h.advance(0);
    expect(h.service.callsOf("get_client_state")).toEqual([
      { p_pc_id: "pc-7", p_machine_id: "machine-7", p_target_date: "2026-01-05" },
    ]);
    expect(h.service.callsOf("client_poll")).toHaveLength(1);
  });

  it("takes the first row of a list answer", async () => {
    const h = await unregistered();
    h.service.on("register_pc_client", () =>
      ok([
        { success: true, pc_id: "first", guardian_id: "g-1" },
        { success: true, pc_id: "second", guardian_id: "g-2" },
      ]),
    );
    await h.controller.registerPc("PC", "CODE");
    expect(h.controller.getState().config).toMatchObject({ pcId: "first", guardianId: "g-1" });
  });

  it.each([
    ["INVALID_CODE", "등록번호를 찾을 수 없습니다. 관리자 페이지에서 새로 생성한 번호를 입력해 주세요."],
    ["EXPIRED_CODE", "등록번호가 만료되었습니다. 관리자 페이지에서 등록번호를 다시 생성해 주세요."],
    [
      "ALREADY_REGISTERED",
      "이미 다른 실행 환경에 연결된 등록번호입니다. 관리자 페이지에서 새 등록번호를 만들거나 DB 재연결 SQL을 실행해 주세요.",
    ],
    ["코드가 잘못되었습니다", "코드가 잘못되었습니다"],
    ["toString", "toString"],
  ])("shows the text for the refusal %s", async (message, text) => {
    const h = await unregistered();
    h.service.on("register_pc_client", () => ok({ success: false, message }));
    await h.controller.registerPc("PC", "CODE");
    expect(h.controller.getState()).toMatchObject({ errorText: text, config: null });
    expect(h.host.file("config.json")).toBeUndefined();
  });

  it.each([
    { name: "success without guardian_id", answer: { success: true, pc_id: "pc-1" } },
    { name: "an empty list", answer: [] },
    { name: "no answer", answer: null },
  ])("shows the fallback text for $name", async ({ answer }) => {
    const h = await unregistered();
    h.service.on("register_pc_client", () => ok(answer));
    await h.controller.registerPc("PC", "CODE");
    expect(h.controller.getState()).toMatchObject({ errorText: "등록번호를 확인할 수 없습니다.", config: null });
  });

  it("shows the service's message on an error and clears it on the next attempt", async () => {
    const h = await unregistered();
    h.service.on("register_pc_client", () => fail("TypeError: Failed to fetch"));
    await h.controller.registerPc("PC", "CODE");
    expect(h.controller.getState().errorText).toBe("TypeError: Failed to fetch");
    h.host.failWhen((command) => (command === "get_machine_id" ? "no data directory" : null));
    await h.controller.registerPc("PC", "CODE");
    expect(h.controller.getState().errorText).toBe("");
    expect(h.service.callsOf("register_pc_client")).toHaveLength(1);
  });

  it("stays unregistered when the config cannot be written", async () => {
    const h = await unregistered();
    h.service.on("register_pc_client", () => ok({ success: true, pc_id: "pc-1", guardian_id: "g-1" }));
    h.host.failWhen((command) => (command === "write_app_json" ? "Access is denied. (os error 5)" : null));
    await h.controller.registerPc("PC", "CODE");
    expect(h.controller.getState().config).toBeNull();
    expect((h.stopped[0] as Error).message).toBe("Access is denied. (os error 5)");
    await h.advance(120_000);
    expect(h.service.callsOf("get_client_state")).toEqual([]);
  });
});
