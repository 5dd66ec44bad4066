-- The weekly report also carries the program groups: each group's minutes
-- over the week against its limits (the sum of that week's daily limits; none
-- for a group without a limit), day by day. The report before is kept whole
-- and the groups are added to it.

alter function norvik.weekly_report(norvik.pcs, date) rename to weekly_report_without_groups;

create or replace function norvik.weekly_group_report(p_pc norvik.pcs, p_week_start date)
returns jsonb
language sql
stable
set search_path = ''
as $$
  select coalesce(pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
           'groupId', w.id, 'name', w.name, 'mode', w.mode,
           'usedMinutes', w.used_seconds / 60,
           'limitMinutes', w.limit_minutes,
           'days', w.days)
         order by w.name, w.id), '[]'::jsonb)
    from (
      select g.id, g.name, g.mode,
             pg_catalog.sum(coalesce(u.used_seconds, 0))::integer as used_seconds,
             case when g.mode = 'limit' then pg_catalog.sum(l.daily_limit_minutes)::integer end as limit_minutes,
             pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
               'date', pg_catalog.to_char(d.day, 'YYYY-MM-DD'),
               'usedMinutes', coalesce(u.used_seconds, 0) / 60,
               'limitMinutes', case when g.mode = 'limit' then l.daily_limit_minutes end)
               order by d.day) as days
        from norvik.program_groups g
        cross join (select (p_week_start + i)::date as day from pg_catalog.generate_series(0, 6) i) d
        left join norvik.program_group_usage u on u.group_id = g.id and u.usage_date = d.day
        left join norvik.program_group_limits l
          on l.group_id = g.id and l.weekday = pg_catalog.date_part('dow', d.day)::smallint
       where g.pc_id = p_pc.id
       group by g.id, g.name, g.mode) w
$$;

create or replace function norvik.weekly_report(p_pc norvik.pcs, p_week_start date)
returns jsonb
language sql
stable
set search_path = ''
as $$
  select norvik.weekly_report_without_groups(p_pc, p_week_start)
         || pg_catalog.jsonb_build_object('groups', norvik.weekly_group_report(p_pc, p_week_start))
$$;

revoke all on function norvik.weekly_report_without_groups(norvik.pcs, date), norvik.weekly_group_report(norvik.pcs, date),
  norvik.weekly_report(norvik.pcs, date) from public;
