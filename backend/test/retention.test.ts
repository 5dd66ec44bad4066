import { describe, expect, it } from "vitest";
import { admin, newDevice, newGuardian, sql } from "./helpers";

describe("retention", () => {
  it("is a nightly pg_cron job", async () => {
    expect(await sql("select schedule || ' ' || command from cron.job where jobname = 'norvik-prune-old-rows'")).toBe(
      "17 3 * * * select norvik.prune_old_rows()",
    );
  });

  it("prunes only rows past their time when the job runs", async () => {
    const d = await newDevice();
    const g = await newGuardian();
    const item = await admin("add-checklist-item", d.pcId, "숙제");
    const v = { pc: d.pcId, g: g.guardianId, item };
    // For each table, one row just past its time and one just within it.
    await sql(
      `insert into norvik.device_requests (pc_id, request_id, received_at) values
         (:'pc', gen_random_uuid(), now() - interval '8 days 1 hour'),
         (:'pc', gen_random_uuid(), now() - interval '7 days 23 hours');
       insert into norvik.usage_logs (pc_id, logged_at, logged_minute, process_name, created_at) values
         (:'pc', now(), now(), 'old.exe', now() - interval '401 days'),
         (:'pc', now(), now(), 'kept.exe', now() - interval '399 days');
       insert into norvik.policy_events (pc_id, event_type, message, created_at) values
         (:'pc', 'CLOCK_CHANGED', 'old', now() - interval '401 days'),
         (:'pc', 'CLOCK_CHANGED', 'kept', now() - interval '399 days');
       insert into norvik.checklist_logs (checklist_item_id, pc_id, target_date, completed) values
         (:'item', :'pc', current_date - 401, true),
         (:'item', :'pc', current_date - 399, true);
       insert into norvik.registration_codes (code, guardian_id, expires_at) values
         ('OLDCODE2345AB', :'g', now() - interval '31 days'),
         ('KEPTCODE345AB', :'g', now() - interval '29 days');
       insert into norvik.registration_failures (address, failed_at) values ('198.51.100.1', now() - interval '2 days');
       insert into norvik.exit_attempts (pc_id, attempted_at) values (:'pc', now() - interval '2 days')`,
      v,
    );
    // The job's own command, run as the role that scheduled it.
    const counts = JSON.parse(
      await sql(
        `set role postgres;
         create temp table job_result (counts jsonb);
         do $$ begin execute 'insert into job_result ' || (select command from cron.job where jobname = 'norvik-prune-old-rows'); end $$;
         select counts from job_result;`,
      ),
    );
    for (const table of ["device_requests", "usage_logs", "policy_events", "checklist_logs", "registration_codes", "registration_failures", "exit_attempts"]) {
      expect([table, counts[table] >= 1]).toEqual([table, true]);
    }
    const left = await sql(
      `select (select count(*) from norvik.device_requests where pc_id = :'pc') || ',' ||
              (select string_agg(process_name, ' ') from norvik.usage_logs where pc_id = :'pc') || ',' ||
              (select string_agg(message, ' ') from norvik.policy_events where pc_id = :'pc') || ',' ||
              (select string_agg((current_date - target_date)::text, ' ') from norvik.checklist_logs where pc_id = :'pc') || ',' ||
              (select string_agg(code, ' ') from norvik.registration_codes where guardian_id = :'g') || ',' ||
              (select count(*) from norvik.exit_attempts where pc_id = :'pc')`,
      v,
    );
    expect(left).toBe("1,kept.exe,kept,399,KEPTCODE345AB,0");
  });

  it("keeps an index on the codes' PC, so deleting a PC does not scan every code", async () => {
    expect(await sql("select count(*) from pg_indexes where schemaname = 'norvik' and indexdef like '%registration_codes%(pc_id)%'")).toBe("1");
  });
});
