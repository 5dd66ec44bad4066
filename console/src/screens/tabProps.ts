import type { ConsoleApi } from "../api";
import type { PcView } from "../pcStatus";

export interface TabProps {
  api: ConsoleApi;
  pcId: string;
  /** The PC with its rules and the service's time, as last loaded. */
  view: PcView;
  onSignedOut: (message: string) => void;
  /** Something the PC's header shows may have changed: load it again. */
  onChanged: () => void;
}
