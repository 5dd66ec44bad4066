-- Retention: what is kept, and for how long, pruned by a nightly pg_cron job.
-- Used request ids 8 days (reports are accepted for 7); usage logs, events and
-- checklist logs for a setting's number of days (400: a year to compare
-- with); expired registration codes 30 days; failed registrations and exit
-- attempts a day (their limits look back an hour at most).

insert into norvik.settings (name, value, description) values
  ('retention_days', 400, 'Days that usage logs, events and checklist logs are kept.'),
  ('request_id_days', 8, 'Days that used request ids are kept.'),
  ('expired_code_days', 30, 'Days that expired registration codes are kept.')
on conflict (name) do nothing;

-- The rows are appended in time order, so block range indexes find the old
-- ones at a fraction of a b-tree's size and insert cost.
create index if not exists usage_logs_created_brin on norvik.usage_logs using brin (created_at);
create index if not exists policy_events_created_brin on norvik.policy_events using brin (created_at);
create index if not exists device_requests_received_brin on norvik.device_requests using brin (received_at);
create index if not exists checklist_logs_date_idx on norvik.checklist_logs (target_date);
create index if not exists registration_codes_expires_idx on norvik.registration_codes (expires_at);
create index if not exists registration_codes_pc_idx on norvik.registration_codes (pc_id);

-- Deletes in batches, so that no run holds a long transaction's worth of
-- locks; returns how many rows each table lost.
create or replace function norvik.prune_old_rows(p_batch integer default 50000)
returns jsonb
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_keep interval := pg_catalog.make_interval(days => norvik.setting('retention_days')::integer);
  v_ids interval := pg_catalog.make_interval(days => norvik.setting('request_id_days')::integer);
  v_codes interval := pg_catalog.make_interval(days => norvik.setting('expired_code_days')::integer);
  v_counts jsonb := '{}'::jsonb;
  v_total bigint;
  v_step bigint;
begin
  v_total := 0;
  loop
    delete from norvik.device_requests where ctid = any (array(
      select ctid from norvik.device_requests where received_at < pg_catalog.now() - v_ids limit p_batch));
    get diagnostics v_step = row_count;
    v_total := v_total + v_step;
    exit when v_step < p_batch;
  end loop;
  v_counts := v_counts || pg_catalog.jsonb_build_object('device_requests', v_total);

  v_total := 0;
  loop
    delete from norvik.usage_logs where ctid = any (array(
      select ctid from norvik.usage_logs where created_at < pg_catalog.now() - v_keep limit p_batch));
    get diagnostics v_step = row_count;
    v_total := v_total + v_step;
    exit when v_step < p_batch;
  end loop;
  v_counts := v_counts || pg_catalog.jsonb_build_object('usage_logs', v_total);

  v_total := 0;
  loop
    delete from norvik.policy_events where ctid = any (array(
      select ctid from norvik.policy_events where created_at < pg_catalog.now() - v_keep limit p_batch));
    get diagnostics v_step = row_count;
    v_total := v_total + v_step;
    exit when v_step < p_batch;
  end loop;
  v_counts := v_counts || pg_catalog.jsonb_build_object('policy_events', v_total);

  v_total := 0;
  loop
    delete from norvik.checklist_logs where ctid = any (array(
      select ctid from norvik.checklist_logs
       where target_date < (pg_catalog.now() - v_keep)::date limit p_batch));
    get diagnostics v_step = row_count;
    v_total := v_total + v_step;
    exit when v_step < p_batch;
  end loop;
  v_counts := v_counts || pg_catalog.jsonb_build_object('checklist_logs', v_total);

  delete from norvik.registration_codes where expires_at < pg_catalog.now() - v_codes;
  get diagnostics v_step = row_count;
  v_counts := v_counts || pg_catalog.jsonb_build_object('registration_codes', v_step);

  delete from norvik.registration_failures where failed_at < pg_catalog.now() - interval '1 day';
  get diagnostics v_step = row_count;
  v_counts := v_counts || pg_catalog.jsonb_build_object('registration_failures', v_step);

  delete from norvik.exit_attempts where attempted_at < pg_catalog.now() - interval '1 day';
  get diagnostics v_step = row_count;
  v_counts := v_counts || pg_catalog.jsonb_build_object('exit_attempts', v_step);
  return v_counts;
end
$$;
revoke all on function norvik.prune_old_rows(integer) from public;

-- The hosted platform ships pg_cron; the migration role may create it there.
-- Where it cannot (the extension missing, or not preloaded), the job is left
-- to the operator and the function above can be run by hand.
do $$
begin
  if not exists (select 1 from pg_extension where extname = 'pg_cron') then
    begin
      create extension pg_cron with schema pg_catalog;
    exception when others then
      raise notice 'pg_cron is not available (%); run norvik.prune_old_rows() daily by other means', sqlerrm;
    end;
  end if;
  if exists (select 1 from pg_extension where extname = 'pg_cron') then
    perform cron.schedule('norvik-prune-old-rows', '17 3 * * *', 'select norvik.prune_old_rows()');
  end if;
end $$;
