// @vitest-environment jsdom
// The exit dialog wired to the real controller, with the host and the service faked.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { createController, type Controller } from "../controller";
import { CONFIG } from "../screens/fixtures";
import type { Service } from "../service";
import { createFakeHost, type FakeHost } from "../testing/fakeHost";
import { createFakeService, type FakeService } from "../testing/fakeService";
import { EXIT_AUTH_FAILED_TEXT, ExitDialog } from "./ExitDialog";

let controller: Controller | undefined;

afterEach(() => {
  cleanup();
  controller?.dispose();
  controller = undefined;
});

interface Setup {
  host: FakeHost;
  service: FakeService;
  signIns: Array<[string, string]>;
}

async function setup(signIn: (service: FakeService) => Service["signIn"], config = CONFIG): Promise<Setup> {
  const host = createFakeHost();
  host.setFile("config.json", config);
  const service = createFakeService();
  const signIns: Array<[string, string]> = [];
  const inner = signIn(service);
  service.signIn = (email, password, pcId) => {
    signIns.push([email, password]);
    expect(pcId).toBe(config.pcId);
    return inner(email, password, pcId);
  };
  controller = createController({ host, service: () => service, onFlowStopped: () => undefined });
  await controller.start();
  const c = controller;
  render(<ExitDialog onSubmit={c.submitExitAuth} onCancel={c.cancelExit} />);
  return { host, service, signIns };
}

function typeAndSubmit(email: string, password: string) {
  fireEvent.input(screen.getByLabelText("관리자 ID"), { target: { value: email } });
  fireEvent.input(screen.getByLabelText("관리자 PW"), { target: { value: password } });
  fireEvent.submit(screen.getByRole("button", { name: "인증 후 종료" }).closest("form")!);
}

function eventTypes(service: FakeService) {
  return service.callsOf("client_log_policy_event").map((p) => [p.p_event_type, p.p_message, p.p_metadata]);
}

const refusals: Array<[string, (service: FakeService) => Service["signIn"]]> = [
  [
    "a wrong password",
    (service) => {
      service.signInAs(null);
      return service.signIn.bind(service);
    },
  ],
  [
    "the right password of another account",
    (service) => {
      service.signInAs("someone-else", false);
      return service.signIn.bind(service);
    },
  ],
  [
    "a sign-in that throws",
    () => async () => {
      throw new Error("Failed to fetch");
    },
  ],
];

describe("ExitDialog", () => {
  it.each(refusals)("refuses %s, logs the e-mail only and stays open", async (_name, signIn) => {
    const { host, service, signIns } = await setup(signIn);
    typeAndSubmit("guardian@example.com", "secret-pw");
    await screen.findByText(EXIT_AUTH_FAILED_TEXT);
    expect(signIns).toEqual([["guardian@example.com", "secret-pw"]]);
    expect(eventTypes(service)).toEqual([
      ["EXIT_AUTH_FAILED", "Guardian exit authentication failed.", { email: "guardian@example.com" }],
    ]);
    expect(host.callsOf("approved_exit")).toEqual([]);
    expect(screen.getByRole("dialog", { name: "관리자 인증" })).toBeTruthy();
    const everything = JSON.stringify([service.calls, host.calls]);
    expect(everything).not.toContain("secret-pw");
  });

  it("refuses the child's own account although config.json names it as the guardian", async () => {
    const { host, service } = await setup(
      (s) => {
        s.signInAs("child-account", false);
        return s.signIn.bind(s);
      },
      { ...CONFIG, guardianId: "child-account" },
    );
    typeAndSubmit("child@example.com", "child-pw");
    await screen.findByText(EXIT_AUTH_FAILED_TEXT);
    expect(host.callsOf("approved_exit")).toEqual([]);
    expect(eventTypes(service)[0]?.[0]).toBe("EXIT_AUTH_FAILED");
  });

  it("lets the registered guardian end the client", async () => {
    const { host, service } = await setup((s) => {
      s.signInAs(CONFIG.guardianId);
      return s.signIn.bind(s);
    });
    typeAndSubmit("guardian@example.com", "right-pw");
    await waitFor(() => expect(host.callsOf("approved_exit")).toHaveLength(1));
    expect(eventTypes(service)).toEqual([
      ["EXIT_AUTH_SUCCEEDED", "Guardian exit authentication succeeded.", { email: "guardian@example.com" }],
    ]);
    expect(screen.queryByText(EXIT_AUTH_FAILED_TEXT)).toBeNull();
  });

  it("clears the failure text when the next attempt starts", async () => {
    let release: (() => void) | undefined;
    const { service } = await setup(() => async (email) => {
      if (email === "second@example.com") await new Promise<void>((resolve) => (release = resolve));
      return { userId: null, approved: false, error: { message: "Invalid login credentials" } };
    });
    typeAndSubmit("first@example.com", "x");
    await screen.findByText(EXIT_AUTH_FAILED_TEXT);
    typeAndSubmit("second@example.com", "y");
    await waitFor(() => expect(screen.queryByText(EXIT_AUTH_FAILED_TEXT)).toBeNull());
    expect(screen.getByRole("button", { name: "인증 후 종료" })).toHaveProperty("disabled", true);
    release?.();
    await screen.findByText(EXIT_AUTH_FAILED_TEXT);
    expect(eventTypes(service)).toHaveLength(2);
  });

  it("starts empty with the focus in the e-mail field, and cancels", async () => {
    await setup((s) => s.signIn.bind(s));
    controller!.requestExit();
    expect(screen.getByLabelText<HTMLInputElement>("관리자 ID").value).toBe("");
    expect(screen.getByLabelText<HTMLInputElement>("관리자 PW").value).toBe("");
    expect(screen.getByLabelText("관리자 PW").getAttribute("type")).toBe("password");
    expect(screen.getByLabelText("관리자 ID").getAttribute("autocomplete")).toBe("email");
    expect(document.activeElement).toBe(screen.getByLabelText("관리자 ID"));
    fireEvent.click(screen.getByRole("button", { name: "취소" }));
    expect(controller!.getState().exitRequested).toBe(false);
  });

  it("cancels on Escape and keeps Tab inside the dialog", async () => {
    await setup((s) => s.signIn.bind(s));
    controller!.requestExit();
    const dialog = screen.getByRole("dialog", { name: "관리자 인증" });
    const submit = screen.getByRole("button", { name: "인증 후 종료" });
    submit.focus();
    fireEvent.keyDown(submit, { key: "Tab" });
    expect(document.activeElement).toBe(screen.getByLabelText("관리자 ID"));
    fireEvent.keyDown(document.activeElement!, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(submit);
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(controller!.getState().exitRequested).toBe(false);
  });
});
