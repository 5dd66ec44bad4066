import { createContext, useContext, useSyncExternalStore } from "react";
import { formatClock } from "../policy";

/** Where the top bar's clock reads the time: the controller's store, which changes at every tick. */
export interface ClockFeed {
  subscribe: (listener: () => void) => () => void;
  now: () => Date;
}

/**
 * With a feed the clock re-renders by itself when its minute turns, so an idle
 * screen is not re-rendered whole once a minute for one text; without one (a
 * screen drawn on its own) it shows the time it was given.
 */
export const ClockFeedContext = createContext<ClockFeed | null>(null);

const noFeed = () => () => undefined;

export interface MinuteClockProps {
  now: Date;
  timeZone: string | null;
  /** The PC's own clock instead of the feed's trusted time (the setup screen shows the PC's). */
  wall?: boolean;
}

export function MinuteClock({ now, timeZone, wall = false }: MinuteClockProps) {
  const feed = useContext(ClockFeedContext);
  const read = () => formatClock(feed === null ? now : wall ? new Date() : feed.now(), timeZone);
  const text = useSyncExternalStore(feed === null ? noFeed : feed.subscribe, read, read);
  return <strong className="clock">{text}</strong>;
}
