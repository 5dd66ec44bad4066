-- The weekly report of a PC: per day of a week (Monday to Sunday in the PC's
-- zone) the minutes used against the allowance, the week's total against the
-- week before, the programs used most, time requests, checklist completion
-- and the tamper events. Each Monday morning in the family's zone a
-- notification carries the past week's reports to the sender.

create or replace function norvik.weekly_report(p_pc norvik.pcs, p_week_start date)
returns jsonb
language plpgsql
stable
set search_path = ''
as $$
declare
  v_zone text := coalesce(norvik.pc_time_zone(p_pc), 'UTC');
  v_end date := p_week_start + 6;
  v_from timestamptz;
  v_to timestamptz;
begin
  if p_week_start is null or pg_catalog.date_part('isodow', p_week_start) <> 1 then
    raise exception 'WEEK_START_NOT_MONDAY' using detail = 'p_week_start must be a Monday.';
  end if;
  v_from := p_week_start::timestamp at time zone v_zone;
  v_to := (p_week_start + 7)::timestamp at time zone v_zone;
  return pg_catalog.jsonb_build_object(
    'pcId', p_pc.id,
    'pcName', p_pc.name,
    'weekStart', pg_catalog.to_char(p_week_start, 'YYYY-MM-DD'),
    -- The allowance is the day's limit from the rules in force now plus that
    -- day's bonus; a day without an enabled rule has none (null).
    'days', (
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
               'date', pg_catalog.to_char(d.day, 'YYYY-MM-DD'),
               'usedMinutes', coalesce((select u.used_minutes from norvik.usage_daily u
                                         where u.pc_id = p_pc.id and u.usage_date = d.day), 0),
               'allowedMinutes', (select s.daily_limit_minutes
                                         + coalesce((select pg_catalog.sum(b.bonus_minutes)::integer from norvik.bonus_times b
                                                      where b.pc_id = p_pc.id and b.bonus_date = d.day), 0)
                                    from norvik.schedules s
                                   where s.pc_id = p_pc.id and s.enabled
                                     and s.weekday = pg_catalog.date_part('dow', d.day)))
             order by d.day)
        from (select (p_week_start + i)::date as day from pg_catalog.generate_series(0, 6) i) d),
    'totalMinutes', (select coalesce(pg_catalog.sum(u.used_minutes), 0)::integer from norvik.usage_daily u
                      where u.pc_id = p_pc.id and u.usage_date between p_week_start and v_end),
    'previousTotalMinutes', (select coalesce(pg_catalog.sum(u.used_minutes), 0)::integer from norvik.usage_daily u
                              where u.pc_id = p_pc.id and u.usage_date between p_week_start - 7 and p_week_start - 1),
    -- An activity row stands for its minute; a minute counts once per program.
    'topPrograms', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object('name', t.name, 'minutes', t.minutes)
             order by t.minutes desc, t.name)
        from (select l.process_name as name, pg_catalog.count(distinct l.logged_minute)::integer as minutes
                from norvik.usage_logs l
               where l.pc_id = p_pc.id and l.logged_minute >= v_from and l.logged_minute < v_to
               group by l.process_name
               order by 2 desc, 1
               limit 5) t), '[]'::jsonb),
    'timeRequests', (
      select pg_catalog.jsonb_build_object(
               'asked', pg_catalog.count(*)::integer,
               'granted', (pg_catalog.count(*) filter (where r.status = 'granted'))::integer,
               'grantedMinutes', coalesce(pg_catalog.sum(r.granted_minutes), 0)::integer)
        from norvik.time_requests r
       where r.pc_id = p_pc.id and r.request_date between p_week_start and v_end),
    -- Each (item, day) the item was due, or has a record for, counts once.
    'checklist', (
      with pairs as (
        select i.id as item, d.day
          from (select (p_week_start + n)::date as day from pg_catalog.generate_series(0, 6) n) d
          join norvik.checklist_items i
            on i.pc_id = p_pc.id and i.active
           and (i.weekdays is null or pg_catalog.date_part('dow', d.day)::smallint = any (i.weekdays))
           and (i.created_at at time zone v_zone)::date <= d.day
        union
        select l.checklist_item_id, l.target_date
          from norvik.checklist_logs l
         where l.pc_id = p_pc.id and l.target_date between p_week_start and v_end
      )
      select pg_catalog.jsonb_build_object(
               'done', (pg_catalog.count(*) filter (where exists (
                         select 1 from norvik.checklist_logs l
                          where l.checklist_item_id = pairs.item and l.target_date = pairs.day and l.completed)))::integer,
               'total', pg_catalog.count(*)::integer)
        from pairs),
    'tamperEvents', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
               'type', e.event_type, 'occurredAt', norvik.iso_utc(e.created_at), 'detail', e.message)
             order by e.created_at, e.id)
        from norvik.policy_events e
        join norvik.event_types t on t.name = e.event_type and t.notify
       where e.pc_id = p_pc.id and e.created_at >= v_from and e.created_at < v_to), '[]'::jsonb));
end
$$;

create or replace function public.guardian_weekly_report(p_pc_id uuid, p_week_start date)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select norvik.weekly_report(norvik.guardian_pc(p_pc_id), p_week_start)
$$;

-- Queues the past week's reports for each family whose local time is Monday
-- 07:00-08:00 at p_at, once per week. Run hourly on every day: a Monday
-- morning somewhere is a Sunday or a Tuesday in UTC.
create or replace function norvik.queue_weekly_reports(p_at timestamptz default now())
returns integer
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_family record;
  v_local timestamp;
  v_week date;
  v_count integer := 0;
begin
  for v_family in
    select f.id, coalesce(norvik.family_time_zone(f.id), 'Asia/Seoul') as zone
      from norvik.families f
     where exists (select 1 from norvik.pcs p where p.family_id = f.id)
  loop
    v_local := p_at at time zone v_family.zone;
    continue when pg_catalog.date_part('isodow', v_local) <> 1 or pg_catalog.date_part('hour', v_local) <> 7;
    v_week := v_local::date - 7;
    continue when exists (select 1 from norvik.notifications n
                           where n.family_id = v_family.id and n.kind = 'weekly_report'
                             and n.payload ->> 'weekStart' = pg_catalog.to_char(v_week, 'YYYY-MM-DD'));
    insert into norvik.notifications (family_id, kind, payload)
    values (v_family.id, 'weekly_report', pg_catalog.jsonb_build_object(
      'weekStart', pg_catalog.to_char(v_week, 'YYYY-MM-DD'),
      'reports', (select pg_catalog.jsonb_agg(norvik.weekly_report(p, v_week) order by p.registered_at, p.id)
                    from norvik.pcs p where p.family_id = v_family.id)));
    v_count := v_count + 1;
  end loop;
  return v_count;
end
$$;

revoke all on function norvik.weekly_report(norvik.pcs, date), norvik.queue_weekly_reports(timestamptz) from public;

do $$
declare
  f text := 'public.guardian_weekly_report(uuid, date)';
  r text;
begin
  execute format('revoke all on function %s from public', f);
  foreach r in array array['anon', 'authenticated', 'service_role'] loop
    if exists (select 1 from pg_roles where rolname = r) then
      execute format('revoke all on function %s from %I', f, r);
    end if;
  end loop;
  execute format('grant execute on function %s to authenticated', f);

  if exists (select 1 from pg_extension where extname = 'pg_cron') then
    perform cron.schedule('norvik-weekly-reports', '5 * * * *', 'select norvik.queue_weekly_reports()');
  end if;
end $$;
