import type { ConsoleApi } from "../api";

export interface TabProps {
  api: ConsoleApi;
  pcId: string;
  onSignedOut: (message: string) => void;
  /** Something the PC's header shows has changed. */
  onChanged: () => void;
}
