-- Retention of the family tables, beside norvik.prune_old_rows: notifications
-- (with their read and mail marks) and guardian actions as long as events
-- (retention_days), invitations 30 days after they expired or were accepted.
create or replace function norvik.prune_family_rows()
returns jsonb
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_keep interval := pg_catalog.make_interval(days => norvik.setting('retention_days')::integer);
  v_notifications bigint;
  v_actions bigint;
  v_invitations bigint;
begin
  delete from norvik.notifications where created_at < pg_catalog.now() - v_keep;
  get diagnostics v_notifications = row_count;
  delete from norvik.guardian_actions where created_at < pg_catalog.now() - v_keep;
  get diagnostics v_actions = row_count;
  delete from norvik.invitations
   where coalesce(accepted_at, expires_at) < pg_catalog.now() - interval '30 days';
  get diagnostics v_invitations = row_count;
  return pg_catalog.jsonb_build_object('notifications', v_notifications, 'guardian_actions', v_actions,
    'invitations', v_invitations);
end
$$;
revoke all on function norvik.prune_family_rows() from public;

do $$
begin
  if exists (select 1 from pg_extension where extname = 'pg_cron') then
    perform cron.schedule('norvik-prune-family-rows', '27 3 * * *', 'select norvik.prune_family_rows()');
  end if;
end $$;
