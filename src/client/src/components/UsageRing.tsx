import type { CSSProperties } from "react";
import { clampPercent, formatDuration } from "../policy";

export function ringPercent(used: number, goal: number): number {
  return clampPercent((used / Math.max(goal, 1)) * 100);
}

/** Filled clockwise from the top; never beyond a full turn. */
export function UsageRing({ used, goal }: { used: number; goal: number }) {
  const percent = ringPercent(used, goal);
  const style = { "--ring-fill": `${percent}%` } as CSSProperties;
  return (
    <div className="usage-ring" role="img" aria-label={`오늘 사용 시간 ${formatDuration(used)}`} style={style}>
      <div className="usage-ring-disc" aria-hidden="true">
        <strong>{formatDuration(used)}</strong>
        <span>/ {formatDuration(goal)}</span>
      </div>
    </div>
  );
}
