import { formatDuration } from "../policy";
import { ClockIcon, HourglassIcon, PauseIcon } from "./icons";
import { UsageRing } from "./UsageRing";

export interface UsageCardProps {
  used: number;
  goal: number;
  remaining: number;
  onPause: () => void;
}

export function UsageCard({ used, goal, remaining, onPause }: UsageCardProps) {
  return (
    <section className="usage-card" aria-labelledby="usage-heading">
      <div className="card-head">
        <h2 id="usage-heading">오늘 사용 시간</h2>
        <button type="button" className="pause-button" onClick={onPause}>
          <PauseIcon size={16} aria-hidden="true" />
          일시정지
        </button>
      </div>
      <div className="usage-body">
        <UsageRing used={used} goal={goal} />
        <dl className="usage-lines">
          <div>
            <dt>
              <ClockIcon size={16} aria-hidden="true" />
              사용 시간
            </dt>
            <dd>{formatDuration(used)}</dd>
          </div>
          <div>
            <dt>
              <HourglassIcon size={16} aria-hidden="true" />
              잔여 시간
            </dt>
            <dd>{formatDuration(remaining)}</dd>
          </div>
        </dl>
      </div>
    </section>
  );
}
