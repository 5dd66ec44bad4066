// What the controller holds in memory. Only the JSON files outlive a restart.
import { emptyState, type ClientConfig, type ClientState } from "./clientState";
import { decidePolicy, type PolicyDecision } from "./policy";

/** The child's latest time request as this client follows it. */
export interface TimeRequestState {
  id: string;
  minutes: number;
  status: "pending" | "granted" | "declined";
  grantedMinutes: number | null;
}

export interface ControllerState {
  config: ClientConfig | null;
  state: ClientState;
  /** The instant last taken by the 15-second clock. */
  clock: Date;
  loading: boolean;
  /** The banner text of the screens; "" shows none. */
  errorText: string;
  exitRequested: boolean;
  paused: boolean;
  warningOpen: boolean;
  warningKey: string;
  /** The remaining minutes when the open warning was raised; it keeps showing them. */
  warningMinutes: number;
  lastSampledSlot: string;
  timeRequest: TimeRequestState | null;
  timeRequestDialogOpen: boolean;
  /** Why the last request could not be made; "" when none. */
  timeRequestError: string;
  /** Always the decision for `clock` and `state`. */
  decision: PolicyDecision;
}

export function decide(state: ClientState, clock: Date): PolicyDecision {
  return decidePolicy({
    now: clock,
    schedules: state.schedules,
    scheduleWindows: state.scheduleWindows,
    bonusTimes: state.bonusTimes,
    usageDaily: state.usageDaily,
    forcedLock: state.pc?.forced_lock === true,
  });
}

export function initialControllerState(startedAt: Date): ControllerState {
  const state = emptyState(startedAt);
  return {
    config: null,
    state,
    clock: startedAt,
    loading: true,
    errorText: "",
    exitRequested: false,
    paused: false,
    warningOpen: false,
    warningKey: "",
    warningMinutes: 0,
    lastSampledSlot: "",
    timeRequest: null,
    timeRequestDialogOpen: false,
    timeRequestError: "",
    decision: decide(state, startedAt),
  };
}
