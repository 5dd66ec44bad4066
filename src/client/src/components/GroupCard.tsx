import type { GroupRow } from "../screens/groupRows";

/** The groups of programs and sites with what is left of each today; nothing when there are none. */
export function GroupCard({ rows }: { rows: readonly GroupRow[] }) {
  if (rows.length === 0) return null;
  return (
    <section className="group-card" aria-labelledby="group-heading">
      <div className="card-head">
        <h2 id="group-heading">프로그램별 사용 시간</h2>
      </div>
      <ul className="group-rows">
        {rows.map((row) => (
          <li key={row.id} className={row.done ? "group-row done" : "group-row"}>
            <span className="group-name">{row.name}</span>
            <span className="group-left">{row.text}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}
