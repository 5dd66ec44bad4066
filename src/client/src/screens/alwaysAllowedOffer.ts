// What the lock screen says of the always-allowed programs: offered when only
// the day's limit holds the lock, or in use while the lock is lowered.
import { mayLower } from "../controllerState";
import { alwaysAllowedGroups } from "../policy";
import type { ScreenView } from "./view";

export interface AlwaysAllowedOffer {
  lowered: boolean;
  /** The groups' names, as the lock screen names them. */
  names: string[];
}

type OfferInput = Pick<ScreenView, "config" | "paused" | "decision" | "state" | "clock" | "alwaysAllowedLowered" | "servedThisRun">;

/** Offered on the terms the controller lowers on: never from the stored copy alone. */
export function alwaysAllowedOffer(view: OfferInput): AlwaysAllowedOffer | null {
  if (!mayLower(view)) return null;
  return { lowered: view.alwaysAllowedLowered, names: alwaysAllowedGroups(view.state.programGroups).map((g) => g.name) };
}

/** "숙제, 학교": the groups the child may still use. */
export function offerText(offer: AlwaysAllowedOffer): string {
  const names = offer.names.join(", ");
  return offer.lowered
    ? `지금은 항상 허용된 프로그램(${names})만 쓸 수 있습니다. 다른 프로그램을 열면 바로 다시 잠깁니다.`
    : `항상 허용된 프로그램(${names})은 계속 쓸 수 있습니다.`;
}
