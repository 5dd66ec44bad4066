// The time the client decides by. The PC's wall clock belongs to whoever sits
// at it; the service's clock does not. Each state and control answer carries
// the service's time ("syncedAt"); between answers the client advances it with
// monotonic time, which the wall clock's setting does not move. Before the
// first answer after a start the wall clock is used, but only as long as it
// moves in step with monotonic time: a step of more than two minutes is a
// clock change, which is not believed (the last trusted time plus monotonic
// elapsed time is used instead) and is reported.

export interface ClockSource {
  /** Milliseconds since 1970 by the PC's wall clock. */
  wallMs(): number;
  /** Milliseconds of monotonic time; only differences count. */
  monoMs(): number;
  /** The system's own time zone name, e.g. "Asia/Seoul" (its offset changes with daylight saving; the name does not). */
  systemZone(): string;
}

export const CLOCK_CHANGE_LIMIT_MS = 2 * 60_000;

export interface ClockChange {
  /** How far the wall clock moved against monotonic time (positive: forward), or against the service's time. */
  jumpMs: number;
  wallAt: string;
  trustedAt: string;
  /** "wall": a step seen while running; "service": the wall clock disagreed with the service's answer. */
  seenBy: "wall" | "service";
}

export interface TrustedClock {
  /** The trusted instant now; also watches the wall clock for changes. */
  now(): Date;
  /** A service answer's time: from now on time is counted from it. */
  serviceTime(at: Date): void;
  /** Monotonic milliseconds, for measuring spans of use. */
  monoMs(): number;
  /** Whether the time comes from a service answer of this run. */
  fromService(): boolean;
  /**
   * The latest service time known from an earlier run: before any answer of
   * this run, a time behind it is a clock set back while the client was not
   * running; it is reported and the known time is used instead.
   */
  atLeast(ms: number): void;
}

/** How long a zone name read is believed while the zone's offset stays the same. */
export const ZONE_NAME_MAX_AGE_MS = 60_000;

/**
 * The system zone's name without an Intl formatter at every tick: a formatter is made afresh for each
 * read, which costs the idle page more than the rest of its tick. The offset costs nothing, so it is
 * checked at every call and the name read again at once when it moved; a change between two zones
 * of the same offset is seen within a minute.
 */
export function zoneNameReader(readName: () => string, readOffset: () => number, monoMs: () => number): () => string {
  let name = "";
  let offset = Number.NaN;
  let readAt = Number.NEGATIVE_INFINITY;
  return () => {
    const nowOffset = readOffset();
    const now = monoMs();
    if (nowOffset !== offset || now - readAt >= ZONE_NAME_MAX_AGE_MS) {
      name = readName();
      offset = nowOffset;
      readAt = now;
    }
    return name;
  };
}

export function realClockSource(): ClockSource {
  const monoMs = () => performance.now();
  return {
    wallMs: () => Date.now(),
    monoMs,
    systemZone: zoneNameReader(
      () => Intl.DateTimeFormat().resolvedOptions().timeZone,
      () => new Date().getTimezoneOffset(),
      monoMs,
    ),
  };
}

export function createTrustedClock(source: ClockSource, onChange: (change: ClockChange) => void): TrustedClock {
  let anchorTrusted = source.wallMs();
  let anchorMono = source.monoMs();
  let lastWall = anchorTrusted;
  let lastMono = anchorMono;
  // The wall clock is followed until it has once been caught out or a service answer came.
  let followWall = true;
  let serviceSeen = false;

  const trustedAt = (mono: number) => anchorTrusted + (mono - anchorMono);

  function report(jumpMs: number, wall: number, trusted: number, seenBy: ClockChange["seenBy"]): void {
    onChange({ jumpMs, wallAt: new Date(wall).toISOString(), trustedAt: new Date(trusted).toISOString(), seenBy });
  }

  function observe(): number {
    const wall = source.wallMs();
    const mono = source.monoMs();
    const step = wall - lastWall - (mono - lastMono);
    lastWall = wall;
    lastMono = mono;
    if (Math.abs(step) > CLOCK_CHANGE_LIMIT_MS) {
      followWall = false;
      report(step, wall, trustedAt(mono), "wall");
    } else if (followWall) {
      // Small corrections (time synchronisation) are followed until something is caught.
      anchorTrusted = wall;
      anchorMono = mono;
    }
    return trustedAt(mono);
  }

  return {
    now: () => new Date(observe()),
    serviceTime(at) {
      const ms = at.getTime();
      if (!Number.isFinite(ms)) return;
      observe();
      // A wall clock that was wrong from the start (no step to catch) shows only against the service.
      if (!serviceSeen && followWall && Math.abs(lastWall - ms) > CLOCK_CHANGE_LIMIT_MS) {
        report(lastWall - ms, lastWall, ms, "service");
      }
      // Answers arrive with some latency, so a later answer can name an instant a little before the time
      // already counted; stepping back would replay part of a minute and, at midnight, yesterday's date.
      const counted = trustedAt(lastMono);
      const slightlyBehind = serviceSeen && ms < counted && counted - ms <= CLOCK_CHANGE_LIMIT_MS;
      serviceSeen = true;
      followWall = false;
      anchorTrusted = slightlyBehind ? counted : ms;
      anchorMono = lastMono;
    },
    monoMs: () => source.monoMs(),
    fromService: () => serviceSeen,
    atLeast(floorMs) {
      if (serviceSeen || !Number.isFinite(floorMs)) return;
      const mono = source.monoMs();
      const trusted = trustedAt(mono);
      if (trusted >= floorMs - CLOCK_CHANGE_LIMIT_MS) return;
      followWall = false;
      report(trusted - floorMs, source.wallMs(), floorMs, "wall");
      anchorTrusted = floorMs;
      anchorMono = mono;
    },
  };
}
