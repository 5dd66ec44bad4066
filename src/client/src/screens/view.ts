// What the screens read from the controller and what they may ask of it. The
// screens keep no state of their own beyond the text typed into a form.
import type { Controller, ControllerState } from "../controller";

export type ScreenView = ControllerState;

export type ScreenActions = Pick<
  Controller,
  | "registerPc"
  | "toggleChecklistItem"
  | "pause"
  | "resume"
  | "requestExit"
  | "cancelExit"
  | "submitExitAuth"
  | "closeWarning"
  | "logout"
  | "shutdown"
  | "startWindowDrag"
  | "openTimeRequest"
  | "closeTimeRequest"
  | "requestTime"
  | "dismissTimeRequestAnswer"
  | "useAlwaysAllowed"
>;
