-- The service decides each PC's day, in a zone the guardian decides.
--
-- A PC's "today" is the service's time in the PC's zone. The zone is the one
-- the guardian confirmed for the PC; until then (and when the PC proposed a
-- name the database does not know) it is the guardian's own zone, never the
-- zone of the PC, which the child may change. Only when neither is known
-- does the service fall back to the UTC date with a day either side, which
-- covers every zone on earth.
--
-- Reads and time requests are served for today only; during the first and
-- last hour of the local day the day before or after counts too, so that a
-- PC clock a little off near midnight still works. Reports are accepted for
-- the last seven local days.

-- The zone the PC sent at registration is kept as its proposal; the column
-- time_zone from now on holds the guardian's confirmed zone. Zones recorded
-- so far came from the devices, so they become proposals.
alter table norvik.pcs
  add column proposed_time_zone text
    check (proposed_time_zone is null or length(proposed_time_zone) between 1 and 64);
update norvik.pcs set proposed_time_zone = time_zone, time_zone = null where time_zone is not null;

-- The guardian's own zone, from their browser at sign-up or first sign-in.
alter table norvik.guardians
  add column time_zone text check (time_zone is null or length(time_zone) between 1 and 64);

-- The zone the service uses for the PC, or null when none is known.
create or replace function norvik.pc_time_zone(p_pc norvik.pcs)
returns text
language sql
stable
set search_path = ''
as $$
  select coalesce(p_pc.time_zone,
                  (select g.time_zone from norvik.guardians g where g.user_id = p_pc.guardian_id))
$$;

-- The PC's today and the days served as today at this moment.
create or replace function norvik.pc_day(
  p_pc norvik.pcs,
  out today date,
  out first_day date,
  out last_day date,
  out time_zone text
)
language plpgsql
stable
set search_path = ''
as $$
declare
  v_local timestamp;
begin
  time_zone := norvik.pc_time_zone(p_pc);
  if time_zone is null then
    today := (pg_catalog.now() at time zone 'UTC')::date;
    first_day := today - 1;
    last_day := today + 1;
    return;
  end if;
  v_local := pg_catalog.now() at time zone time_zone;
  today := v_local::date;
  first_day := case when v_local::time < time '01:00' then today - 1 else today end;
  last_day := case when v_local::time >= time '23:00' then today + 1 else today end;
end
$$;

-- A reported date must be one of the PC's last seven local days (with the
-- hour either side of midnight).
create or replace function norvik.check_report_day(p_pc norvik.pcs, p_date date, p_name text)
returns void
language plpgsql
stable
set search_path = ''
as $$
declare
  v_day record := norvik.pc_day(p_pc);
begin
  if p_date is null then
    raise exception 'INVALID_%', pg_catalog.upper(p_name) using detail = p_name || ' is required.';
  end if;
  if p_date < v_day.first_day - (norvik.report_window_days() - 1) or p_date > v_day.last_day then
    raise exception '%_OUT_OF_RANGE', pg_catalog.upper(p_name)
      using detail = pg_catalog.format('%s %s is not one of the last %s days of the PC (today %s).',
                                       p_name, p_date, norvik.report_window_days(), v_day.today);
  end if;
end
$$;

create or replace function norvik.pc_json(p_pc norvik.pcs)
returns jsonb
language sql
stable
set search_path = ''
as $$
  select pg_catalog.jsonb_build_object(
    'id', p_pc.id,
    'name', p_pc.name,
    'forced_lock', coalesce((select c.forced_lock from norvik.pc_controls c where c.pc_id = p_pc.id), false),
    'time_zone', norvik.pc_time_zone(p_pc),
    'time_zone_confirmed', p_pc.time_zone is not null,
    'proposed_time_zone', p_pc.proposed_time_zone,
    'registered_at', norvik.iso_utc(p_pc.registered_at),
    'last_seen_at', norvik.iso_utc(p_pc.last_seen_at)
  )
$$;

create or replace function public.get_client_state(
  p_pc_id uuid,
  p_machine_id text,
  p_target_date date
)
returns jsonb
language plpgsql
volatile
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id);
  v_day record := norvik.pc_day(v_pc);
  v_date date := coalesce(p_target_date, v_day.today);
  v_weekday smallint;
begin
  if v_date < v_day.first_day or v_date > v_day.last_day then
    raise exception 'TARGET_DATE_OUT_OF_RANGE'
      using detail = pg_catalog.format('p_target_date %s is not the PC''s today %s.', v_date, v_day.today);
  end if;
  v_weekday := pg_catalog.date_part('dow', v_date)::smallint;
  return pg_catalog.jsonb_build_object(
    'success', true,
    'message', 'OK',
    'pc', norvik.pc_json(v_pc),
    'schedules', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
               'id', s.id, 'pc_id', s.pc_id, 'weekday', s.weekday, 'enabled', s.enabled,
               'daily_limit_minutes', s.daily_limit_minutes)
             order by s.weekday, s.id)
        from norvik.schedules s where s.pc_id = v_pc.id), '[]'::jsonb),
    'scheduleWindows', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
               'id', w.id, 'schedule_id', w.schedule_id,
               'start_time', pg_catalog.to_char(w.start_time, 'HH24:MI:SS'),
               'end_time', pg_catalog.to_char(w.end_time, 'HH24:MI:SS'))
             order by s.weekday, w.start_time, w.id)
        from norvik.schedule_windows w
        join norvik.schedules s on s.id = w.schedule_id
       where s.pc_id = v_pc.id), '[]'::jsonb),
    'bonusTimes', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
               'id', b.id, 'pc_id', b.pc_id,
               'bonus_date', pg_catalog.to_char(b.bonus_date, 'YYYY-MM-DD'),
               'bonus_minutes', b.bonus_minutes)
             order by b.created_at, b.id)
        from norvik.bonus_times b
       where b.pc_id = v_pc.id and b.bonus_date = v_date), '[]'::jsonb),
    'checklistItems', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_strip_nulls(pg_catalog.jsonb_build_object(
               'id', i.id, 'title', i.title, 'description', i.description))
             order by i.sort_order, i.created_at, i.id)
        from norvik.checklist_items i
       where i.pc_id = v_pc.id and i.active
         and (i.weekdays is null or v_weekday = any (i.weekdays))), '[]'::jsonb),
    'checklistLogs', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
               'id', l.id, 'checklist_item_id', l.checklist_item_id, 'pc_id', l.pc_id,
               'target_date', pg_catalog.to_char(l.target_date, 'YYYY-MM-DD'),
               'completed', l.completed, 'completed_at', norvik.iso_utc(l.completed_at))
             order by l.updated_at, l.id)
        from norvik.checklist_logs l
       where l.pc_id = v_pc.id and l.target_date = v_date), '[]'::jsonb),
    'usageDaily', pg_catalog.jsonb_build_object(
      'pc_id', v_pc.id,
      'usage_date', pg_catalog.to_char(v_date, 'YYYY-MM-DD'),
      'used_minutes', coalesce((select u.used_minutes from norvik.usage_daily u
                                 where u.pc_id = v_pc.id and u.usage_date = v_date), 0)),
    'syncedAt', norvik.iso_utc(pg_catalog.now())
  );
end
$$;


-- Usage minutes and checklist ticks: the PC's own last seven days.
create or replace function public.client_increment_usage_daily(
  p_pc_id uuid,
  p_machine_id text,
  p_usage_date date,
  p_minutes integer,
  p_request_id uuid default null
)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id);
begin
  if norvik.request_seen(v_pc.id, p_request_id) then
    return;
  end if;
  perform norvik.check_report_day(v_pc, p_usage_date, 'usage_date');
  if p_minutes is null or p_minutes < 1 or p_minutes > 1440 then
    raise exception 'INVALID_MINUTES' using detail = 'p_minutes must be between 1 and 1440.';
  end if;
  if not norvik.claim_request(v_pc.id, p_request_id) then
    return;
  end if;
  -- One statement, so parallel calls for the same day add up instead of
  -- overwriting each other; a day never holds more minutes than it has.
  insert into norvik.usage_daily as u (pc_id, usage_date, used_minutes)
  values (v_pc.id, p_usage_date, p_minutes)
  on conflict (pc_id, usage_date)
  do update set used_minutes = u.used_minutes + excluded.used_minutes,
                updated_at = pg_catalog.now()
        where u.used_minutes + excluded.used_minutes <= 1440;
  if not found then
    raise exception 'USAGE_DAILY_LIMIT_REACHED'
      using detail = pg_catalog.format('%s already holds the most minutes a day has (1440).', p_usage_date);
  end if;
end
$$;

create or replace function public.client_complete_checklist(
  p_pc_id uuid,
  p_machine_id text,
  p_checklist_item_id uuid,
  p_target_date date,
  p_completed boolean,
  p_request_id uuid default null
)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id);
begin
  -- A repeat must not undo a later toggle of the same item.
  if norvik.request_seen(v_pc.id, p_request_id) then
    return;
  end if;
  perform norvik.check_report_day(v_pc, p_target_date, 'target_date');
  if p_completed is null then
    raise exception 'INVALID_CHECKLIST_LOG' using detail = 'p_completed is required.';
  end if;
  if not exists (select 1 from norvik.checklist_items i
                  where i.id = p_checklist_item_id and i.pc_id = v_pc.id) then
    raise exception 'CHECKLIST_ITEM_NOT_FOUND'
      using detail = 'The checklist item does not belong to this PC.';
  end if;
  if not norvik.claim_request(v_pc.id, p_request_id) then
    return;
  end if;
  insert into norvik.checklist_logs as l (checklist_item_id, pc_id, target_date, completed, completed_at)
  values (p_checklist_item_id, v_pc.id, p_target_date, p_completed,
          case when p_completed then pg_catalog.now() end)
  on conflict (checklist_item_id, target_date)
  do update set completed = excluded.completed,
                completed_at = excluded.completed_at,
                updated_at = pg_catalog.now();
end
$$;

create or replace function public.client_request_time(
  p_pc_id uuid,
  p_machine_id text,
  p_request_id uuid,
  p_request_date date,
  p_minutes integer,
  p_message text default ''
)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id);
  v_request norvik.time_requests;
  v_today_count integer;
  v_day record;
begin
  if p_request_id is null or p_request_date is null then
    raise exception 'INVALID_TIME_REQUEST' using detail = 'p_request_id and p_request_date are required.';
  end if;
  if p_minutes is null or p_minutes not in (15, 30, 60) then
    raise exception 'INVALID_MINUTES' using detail = 'p_minutes must be 15, 30 or 60.';
  end if;
  -- Bonus time is asked for the PC's today, as the service counts it.
  v_day := norvik.pc_day(v_pc);
  if p_request_date not between v_day.first_day and v_day.last_day then
    raise exception 'INVALID_TIME_REQUEST' using detail = 'p_request_date must be the PC''s today.';
  end if;

  select * into v_request from norvik.time_requests r where r.id = p_request_id;
  if v_request.id is not null then
    if v_request.pc_id <> v_pc.id then
      raise exception 'INVALID_TIME_REQUEST' using detail = 'This request id belongs to another PC.';
    end if;
    return pg_catalog.jsonb_build_object('success', true, 'message', 'REQUESTED',
      'request', norvik.time_request_json(v_request));
  end if;

  -- Serialises this PC's requests, so two sent at once cannot both pass the checks.
  perform 1 from norvik.pcs p where p.id = v_pc.id for update;

  select * into v_request from norvik.time_requests r where r.pc_id = v_pc.id and r.status = 'pending';
  if v_request.id is not null then
    return pg_catalog.jsonb_build_object('success', false, 'message', 'REQUEST_ALREADY_OPEN',
      'request', norvik.time_request_json(v_request));
  end if;
  -- A child who is refused may ask again, but not without end.
  select pg_catalog.count(*) into v_today_count
    from norvik.time_requests r where r.pc_id = v_pc.id and r.request_date = p_request_date;
  if v_today_count >= 10 then
    return pg_catalog.jsonb_build_object('success', false, 'message', 'REQUEST_LIMIT_REACHED', 'request', null);
  end if;

  insert into norvik.time_requests (id, pc_id, request_date, requested_minutes, message)
  values (p_request_id, v_pc.id, p_request_date, p_minutes,
          pg_catalog.left(pg_catalog.btrim(coalesce(p_message, '')), 200))
  returning * into v_request;
  return pg_catalog.jsonb_build_object('success', true, 'message', 'REQUESTED',
    'request', norvik.time_request_json(v_request));
end
$$;


-- Everything the console's PC list shows, for all of the guardian's PCs in
-- one call. Without a date each PC is shown for its own today; a date given
-- (as older consoles do) is used for every PC.
create or replace function public.guardian_pcs_overview(p_date date default null)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select coalesce(pg_catalog.jsonb_agg(norvik.pc_json(p) || pg_catalog.jsonb_build_object(
           'today', pg_catalog.to_char(d.today, 'YYYY-MM-DD'),
           'usage_date', pg_catalog.to_char(d.day, 'YYYY-MM-DD'),
           'used_minutes', coalesce((select u.used_minutes from norvik.usage_daily u
                                      where u.pc_id = p.id and u.usage_date = d.day), 0),
           'schedule_enabled', (select s.enabled from norvik.schedules s
                                 where s.pc_id = p.id and s.weekday = pg_catalog.date_part('dow', d.day)),
           'daily_limit_minutes', (select s.daily_limit_minutes from norvik.schedules s
                                    where s.pc_id = p.id and s.weekday = pg_catalog.date_part('dow', d.day)),
           'bonus_minutes', coalesce((select pg_catalog.sum(b.bonus_minutes)::integer from norvik.bonus_times b
                                       where b.pc_id = p.id and b.bonus_date = d.day), 0),
           'pending_request', (select norvik.time_request_json(r) from norvik.time_requests r
                                where r.pc_id = p.id and r.status = 'pending'))
         order by p.registered_at, p.id), '[]'::jsonb)
    from norvik.pcs p
    cross join lateral (select t.today, coalesce(p_date, t.today) as day from norvik.pc_day(p) t) d
   where p.guardian_id = norvik.current_guardian()
$$;

-- Without a date: the PC's own today.
create or replace function public.guardian_list_checklist(p_pc_id uuid, p_target_date date default null)
returns jsonb
language plpgsql
stable
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.guardian_pc(p_pc_id);
  v_date date := coalesce(p_target_date, (norvik.pc_day(v_pc)).today);
begin
  return (
    select coalesce(pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
             'id', i.id, 'title', i.title, 'description', i.description, 'weekdays', i.weekdays,
             'sort_order', i.sort_order,
             'completed', l.completed, 'completed_at', norvik.iso_utc(l.completed_at))
           order by i.sort_order, i.created_at, i.id), '[]'::jsonb)
      from norvik.checklist_items i
      left join norvik.checklist_logs l on l.checklist_item_id = i.id and l.target_date = v_date
     where i.pc_id = v_pc.id and i.active);
end
$$;

-- Each of the guardian's PCs with its own day, for the console's pages.
create or replace function public.guardian_pc_days()
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select coalesce(pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
           'pc_id', p.id,
           'time_zone', d.time_zone,
           'time_zone_confirmed', p.time_zone is not null,
           'proposed_time_zone', p.proposed_time_zone,
           'today', pg_catalog.to_char(d.today, 'YYYY-MM-DD'),
           'first_day', pg_catalog.to_char(d.first_day, 'YYYY-MM-DD'),
           'last_day', pg_catalog.to_char(d.last_day, 'YYYY-MM-DD'))
         order by p.registered_at, p.id), '[]'::jsonb)
    from norvik.pcs p
    cross join lateral norvik.pc_day(p) d
   where p.guardian_id = norvik.current_guardian()
$$;

-- The guardian's own zone. The console sends the browser's zone at sign-in
-- with p_only_if_unset, so a zone the guardian chose is not overwritten.
create or replace function public.guardian_set_own_time_zone(p_time_zone text, p_only_if_unset boolean default false)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_guardian uuid := norvik.current_guardian();
  v_zone text := norvik.checked_time_zone(p_time_zone);
begin
  if v_zone is null then
    raise exception 'INVALID_TIME_ZONE' using detail = 'Give an IANA time zone name such as Asia/Seoul.';
  end if;
  update norvik.guardians g
     set time_zone = v_zone
   where g.user_id = v_guardian
     and not (coalesce(p_only_if_unset, false) and g.time_zone is not null)
  returning g.time_zone into v_zone;
  if v_zone is null then
    select g.time_zone into v_zone from norvik.guardians g where g.user_id = v_guardian;
  end if;
  return pg_catalog.jsonb_build_object('time_zone', v_zone);
end
$$;

create or replace function public.guardian_get_own_time_zone()
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select pg_catalog.jsonb_build_object('time_zone', g.time_zone)
    from norvik.guardians g where g.user_id = norvik.current_guardian()
$$;

-- Setting a PC's zone confirms it.
create or replace function public.guardian_set_time_zone(p_pc_id uuid, p_time_zone text)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.guardian_pc(p_pc_id);
  v_zone text := norvik.checked_time_zone(p_time_zone);
begin
  if v_zone is null then
    raise exception 'INVALID_TIME_ZONE' using detail = 'Give an IANA time zone name such as Asia/Seoul.';
  end if;
  update norvik.pcs set time_zone = v_zone where id = v_pc.id returning * into v_pc;
  return norvik.pc_json(v_pc);
end
$$;

-- Confirms the zone the PC proposed at registration.
create or replace function public.guardian_confirm_time_zone(p_pc_id uuid)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.guardian_pc(p_pc_id);
begin
  if v_pc.proposed_time_zone is null then
    raise exception 'NO_PROPOSED_TIME_ZONE' using detail = 'The PC proposed no known zone; set one instead.';
  end if;
  update norvik.pcs set time_zone = proposed_time_zone where id = v_pc.id returning * into v_pc;
  return norvik.pc_json(v_pc);
end
$$;

do $$
declare
  v_pair text[];
  r text;
begin
  foreach v_pair slice 1 in array array[
    ['norvik.pc_time_zone(norvik.pcs)', ''],
    ['norvik.pc_day(norvik.pcs)', ''],
    ['norvik.check_report_day(norvik.pcs, date, text)', ''],
    ['public.get_client_state(uuid, text, date)', 'anon'],
    ['public.client_increment_usage_daily(uuid, text, date, integer, uuid)', 'anon'],
    ['public.client_complete_checklist(uuid, text, uuid, date, boolean, uuid)', 'anon'],
    ['public.client_request_time(uuid, text, uuid, date, integer, text)', 'anon'],
    ['public.guardian_pcs_overview(date)', 'authenticated'],
    ['public.guardian_list_checklist(uuid, date)', 'authenticated'],
    ['public.guardian_pc_days()', 'authenticated'],
    ['public.guardian_set_own_time_zone(text, boolean)', 'authenticated'],
    ['public.guardian_get_own_time_zone()', 'authenticated'],
    ['public.guardian_set_time_zone(uuid, text)', 'authenticated'],
    ['public.guardian_confirm_time_zone(uuid)', 'authenticated']
  ] loop
    execute format('revoke all on function %s from public', v_pair[1]);
    foreach r in array array['anon', 'authenticated', 'service_role'] loop
      if exists (select 1 from pg_roles where rolname = r) then
        execute format('revoke all on function %s from %I', v_pair[1], r);
      end if;
    end loop;
    if v_pair[2] <> '' then
      execute format('grant execute on function %s to %I', v_pair[1], v_pair[2]);
    end if;
  end loop;
end $$;
