// The four window operations of the title bar. The window shell offers the
// page its own functions for them; without them (a plain browser) or when one
// fails, the host command and the controller's exit request take over.

/** A shell's own window functions, when the page has them. */
export interface ShellWindow {
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  startDragging(): Promise<void>;
}

/** The host's `start_window_drag`; it refuses while Norvik is locked. */
export type HostDrag = () => Promise<unknown>;

/**
 * Starts moving the window with the pointer: the shell's own drag first, the
 * host's `start_window_drag` when that is missing or fails.
 */
export async function startWindowDrag(shell: ShellWindow | null, hostDrag: HostDrag): Promise<void> {
  if (shell) {
    try {
      await shell.startDragging();
      return;
    } catch {
      // fall through to the host command
    }
  }
  await hostDrag().catch(() => undefined);
}

/**
 * Asks the window to close. The host answers every close request with
 * "request-exit-auth", so without a shell function the same request goes
 * straight to the controller.
 */
export async function closeWindow(shell: ShellWindow | null, requestExit: () => void): Promise<void> {
  if (shell) {
    try {
      await shell.close();
      return;
    } catch {
      // fall through
    }
  }
  requestExit();
}

export async function minimizeWindow(shell: ShellWindow | null): Promise<void> {
  await shell?.minimize().catch(() => undefined);
}

export async function toggleMaximizeWindow(shell: ShellWindow | null): Promise<void> {
  await shell?.toggleMaximize().catch(() => undefined);
}
