import { describe, expect, it } from "vitest";
import { closeWindow, startWindowDrag, type ShellWindow } from "./windowActions";

function shell(fails: boolean, calls: string[]): ShellWindow {
  const op = (name: string) => async () => {
    calls.push(`shell:${name}`);
    if (fails) throw new Error(`${name} is not allowed`);
  };
  return { minimize: op("minimize"), toggleMaximize: op("toggleMaximize"), close: op("close"), startDragging: op("startDragging") };
}

describe("startWindowDrag", () => {
  it.each([
    ["no shell functions: the host drags", null, ["host:start_window_drag"]],
    ["the shell's drag fails: the host drags", true, ["shell:startDragging", "host:start_window_drag"]],
    ["the shell's drag works: the host is not asked", false, ["shell:startDragging"]],
  ] as const)("%s", async (_name, shellFails, expected) => {
    const calls: string[] = [];
    const hostDrag = async () => {
      calls.push("host:start_window_drag");
    };
    await startWindowDrag(shellFails === null ? null : shell(shellFails, calls), hostDrag);
    expect(calls).toEqual(expected);
  });

  it("swallows the host's refusal", async () => {
    const refused = () => Promise.reject(new Error("Window dragging is disabled while Norvik is locked."));
    await expect(startWindowDrag(null, refused)).resolves.toBeUndefined();
  });
});

describe("closeWindow", () => {
  it.each([
    ["no shell functions: the exit is requested directly", null, ["requestExit"]],
    ["the shell's close fails: the exit is requested directly", true, ["shell:close", "requestExit"]],
    ["the shell closes: the host turns that into the exit request", false, ["shell:close"]],
  ] as const)("%s", async (_name, shellFails, expected) => {
    const calls: string[] = [];
    await closeWindow(shellFails === null ? null : shell(shellFails, calls), () => calls.push("requestExit"));
    expect(calls).toEqual(expected);
  });
});
