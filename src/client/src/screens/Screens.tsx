import { useMemo } from "react";
import type { LiveClock } from "../components/Clock";
import { ExitDialog } from "../components/ExitDialog";
import { inert } from "../components/inert";
import { TimeRequestDialog } from "../components/TimeRequestDialog";
import { TimeRequestStatus } from "../components/TimeRequestStatus";
import { TIME_REQUEST_MESSAGE_MAX, TIME_REQUEST_MINUTES } from "../flows/timeRequest";
import { TopBar } from "../components/TopBar";
import { WarningDialog } from "../components/WarningDialog";
import {
  closeWindow,
  minimizeWindow,
  startWindowDrag,
  toggleMaximizeWindow,
    type ShellWindow,
} from "../components/windowActions";
import { goalMinutes, type ChecklistItem } from "../policy";
import { DashboardScreen } from "./DashboardScreen";
import { alwaysAllowedOffer } from "./alwaysAllowedOffer";
import { groupRows } from "./groupRows";
import { LockScreen } from "./LockScreen";
import { PauseScreen } from "./PauseScreen";
import { chooseScreen, isLockedLook, openDialogs } from "./screenChoice";
import { SetupScreen } from "./SetupScreen";
import type { ScreenActions, ScreenView } from "./view";

export const TIME_REQUEST_DASHBOARD_MINUTES = 10;

export interface ScreensProps {
  view: ScreenView;
  actions: ScreenActions;
  /** The shell's own window functions, when the page has them. */
  shell: ShellWindow | null;
  /** The controller's ticks: the setup screen's clock follows them without a render of the screen. */
  ticks?: (listener: () => void) => () => void;
}

function usedMinutes(view: ScreenView): number {
  const used = view.state.usageDaily?.used_minutes;
  return typeof used === "number" && Number.isFinite(used) ? used : 0;
}

// Results of the actions the screens start are the controller's to report
// (its error text); a rejected promise must not go unhandled in the page.
function fire(work: () => Promise<unknown>): void {
  work().catch((error: unknown) => console.error("[Norvik]", error));
}

/** The setup screen shows the PC's own time, read afresh at each tick. */
const setupNow = () => new Date();

export function Screens({ view, actions, shell, ticks }: ScreensProps) {
  const setupClock = useMemo<LiveClock | undefined>(() => (ticks ? { now: setupNow, follow: ticks } : undefined), [ticks]);
  const screen = chooseScreen(view);
  const rootClass = isLockedLook(view) ? "client-shell locked" : "client-shell";
  if (screen === "loading") {
    return (
      <div className={rootClass} data-screen="loading">
        <p className="loading-text">Norvik을 준비하는 중입니다.</p>
      </div>
    );
  }

  const dialogs = openDialogs(view);
  const used = usedMinutes(view);
  const goal = goalMinutes(view.state, view.decision, view.clock, view.timeZone);
  const items = view.state.checklistItems;
  const logs = view.state.checklistLogs;
  // An enrolled PC without a registration is locked too: no window buttons, no dragging, no way out.
  // With the lock lowered the window is an ordinary one again: the child moves it aside for the program.
  const barLocked = screen === "pause" || (screen === "lock" && !view.alwaysAllowedLowered) || (screen === "setup" && view.enrolled);
  const toggle = (item: ChecklistItem, completed: boolean) => fire(() => actions.toggleChecklistItem(item, completed));
  const logout = () => fire(() => actions.logout());
  const shutdown = () => fire(() => actions.shutdown());
  const requestExit = () => actions.requestExit();
  const onClose = screen === "setup" ? () => fire(() => closeWindow(shell, requestExit)) : requestExit;
  const requestDialog = dialogs.timeRequest && view.config !== null;
  // On the lock screen always; on the dashboard once less than ten minutes are left.
  const canAsk = screen === "lock" || (screen === "dashboard" && view.decision.remainingMinutes < TIME_REQUEST_DASHBOARD_MINUTES);
  const timeRequest =
    canAsk || view.timeRequest ? (
      <TimeRequestStatus
        request={view.timeRequest}
        canAsk={canAsk}
        onAsk={() => actions.openTimeRequest()}
        onDismiss={() => actions.dismissTimeRequestAnswer()}
        buttonClassName={screen === "lock" ? "lock-button amber" : "primary time-request-button"}
      />
    ) : null;

  return (
    <div className={rootClass} data-screen={screen}>
      <div className="screen" inert={inert(dialogs.exit || dialogs.warning || requestDialog)}>
        <TopBar
          pcName={view.config?.pcName ?? null}
          now={screen === "setup" ? setupNow() : view.clock}
          liveClock={screen === "setup" ? setupClock : undefined}
          timeZone={view.timeZone}
          locked={barLocked}
          onMinimise={() => fire(() => minimizeWindow(shell))}
          onToggleMaximise={() => fire(() => toggleMaximizeWindow(shell))}
          onClose={onClose}
          onStartDrag={() => fire(() => startWindowDrag(shell, actions.startWindowDrag))}
        />
        {screen === "setup" && (
          <SetupScreen
            errorText={view.errorText}
            lockedPc={view.enrolled}
            onRegister={(pcName, code) => fire(() => actions.registerPc(pcName, code))}
          />
        )}
        {screen === "dashboard" && (
          <DashboardScreen
            errorText={view.errorText}
            used={used}
            goal={goal}
            remaining={view.decision.remainingMinutes}
            items={items}
            logs={logs}
            onPause={() => actions.pause()}
            onToggle={toggle}
            timeRequest={timeRequest}
            groups={groupRows(view)}
          />
        )}
        {screen === "pause" && (
          <PauseScreen
            errorText={view.errorText}
            items={items}
            logs={logs}
            onToggle={toggle}
            onResume={() => actions.resume()}
            onLogout={logout}
            onShutdown={shutdown}
          />
        )}
        {screen === "lock" && (
          <LockScreen
            reason={view.decision.reason}
            siteText={view.siteLock?.text ?? null}
            used={used}
            goal={goal}
            errorText={view.errorText}
            items={items}
            logs={logs}
            onToggle={toggle}
            onLogout={logout}
            onShutdown={shutdown}
            timeRequest={timeRequest}
            alwaysAllowed={alwaysAllowedOffer(view)}
            onUseAlwaysAllowed={() => actions.useAlwaysAllowed()}
          />
        )}
      </div>
      {requestDialog && (
        <TimeRequestDialog
          choices={TIME_REQUEST_MINUTES}
          maxMessage={TIME_REQUEST_MESSAGE_MAX}
          errorText={view.timeRequestError}
          onSubmit={(minutes, message) => fire(() => actions.requestTime(minutes, message))}
          onCancel={() => actions.closeTimeRequest()}
          covered={dialogs.exit || dialogs.warning}
        />
      )}
      {dialogs.exit && view.config && (
        <ExitDialog
          onSubmit={(email, password) => actions.submitExitAuth(email, password)}
          onCancel={() => actions.cancelExit()}
          covered={dialogs.warning}
        />
      )}
      {dialogs.warning && (
        <WarningDialog
          remainingMinutes={view.warningMinutes}
          groupName={view.warningGroup}
          onClose={() => actions.closeWarning()}
        />
      )}
    </div>
  );
}
