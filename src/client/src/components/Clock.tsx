import { useEffect, useLayoutEffect, useRef } from "react";
import { formatClock } from "../policy";

/** A clock that follows the ticks by itself: the time is read again at each call of the listener. */
export interface LiveClock {
  now: () => Date;
  /** Calls the listener at each tick; returns its removal. */
  follow: (listener: () => void) => () => void;
}

export interface ClockProps {
  now: Date;
  timeZone: string | null;
  live?: LiveClock;
}

function write(element: HTMLElement | null, text: string): void {
  if (element && element.textContent !== text) element.textContent = text;
}

/**
 * The top bar's clock. With `live` it rewrites its own text at each tick, so the minute turns without
 * a render of the screen around it: on an idle page that render, not the text, is the minute's cost.
 * React never holds the text, so a render and a tick cannot disagree about the node.
 */
export function Clock({ now, timeZone, live }: ClockProps) {
  const element = useRef<HTMLElement>(null);
  useLayoutEffect(() => write(element.current, formatClock(live ? live.now() : now, timeZone)));
  useEffect(() => live?.follow(() => write(element.current, formatClock(live.now(), timeZone))), [live, timeZone]);
  return <strong className="clock" ref={element} />;
}
