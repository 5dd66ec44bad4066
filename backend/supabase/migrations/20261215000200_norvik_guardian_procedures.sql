-- Procedures for the guardian's web console. A signed-in guardian (role
-- authenticated) reaches only their own PCs: every procedure starts from
-- auth.uid().

create or replace function norvik.current_guardian()
returns uuid
language plpgsql
stable
set search_path = ''
as $$
declare
  v_uid uuid := auth.uid();
begin
  if v_uid is null then
    raise exception 'NOT_AUTHENTICATED' using detail = 'Sign in as a guardian first.';
  end if;
  return v_uid;
end
$$;

create or replace function norvik.guardian_pc(p_pc_id uuid)
returns norvik.pcs
language plpgsql
stable
set search_path = ''
as $$
declare
  v_pc norvik.pcs;
begin
  select * into v_pc from norvik.pcs p
   where p.id = p_pc_id and p.guardian_id = norvik.current_guardian();
  if v_pc.id is null then
    raise exception 'PC_NOT_FOUND' using detail = 'No PC with this id belongs to the signed-in guardian.';
  end if;
  return v_pc;
end
$$;

-- Codes use letters and digits that are not easily mistaken for each other;
-- 32 symbols, so each random byte maps to one without bias.
create or replace function norvik.new_registration_code()
returns text
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_alphabet constant text := '23456789ABCDEFGHJKLMNPQRSTUVWXYZ';
  v_bytes bytea := pg_catalog.uuid_send(pg_catalog.gen_random_uuid());
  v_code text := '';
  v_index int;
begin
  -- Bytes 6 and 8 of a version 4 UUID carry fixed bits; the others are random.
  foreach v_index in array array[0, 1, 2, 3, 4, 5, 9, 10] loop
    v_code := v_code || pg_catalog.substr(v_alphabet, (pg_catalog.get_byte(v_bytes, v_index) % 32) + 1, 1);
  end loop;
  return v_code;
end
$$;

create or replace function public.guardian_create_registration_code()
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_guardian uuid := norvik.current_guardian();
  v_code text;
  v_expires timestamptz := pg_catalog.now() + interval '1 day';
begin
  loop
    v_code := norvik.new_registration_code();
    begin
      insert into norvik.registration_codes (code, guardian_id, expires_at)
      values (v_code, v_guardian, v_expires);
      exit;
    exception when unique_violation then
      -- an old code already has these characters; draw again
    end;
  end loop;
  return pg_catalog.jsonb_build_object('code', v_code, 'expires_at', norvik.iso_utc(v_expires));
end
$$;

create or replace function public.guardian_list_pcs()
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select coalesce(pg_catalog.jsonb_agg(norvik.pc_json(p) order by p.registered_at, p.id), '[]'::jsonb)
    from norvik.pcs p
   where p.guardian_id = norvik.current_guardian()
$$;

create or replace function public.guardian_rename_pc(p_pc_id uuid, p_name text)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.guardian_pc(p_pc_id);
  v_name text := pg_catalog.btrim(coalesce(p_name, ''));
begin
  if v_name = '' or pg_catalog.length(v_name) > 100 then
    raise exception 'INVALID_PC_NAME' using detail = 'The name must be 1 to 100 characters.';
  end if;
  update norvik.pcs set name = v_name where id = v_pc.id returning * into v_pc;
  return norvik.pc_json(v_pc);
end
$$;

create or replace function public.guardian_delete_pc(p_pc_id uuid)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.guardian_pc(p_pc_id);
begin
  delete from norvik.pcs where id = v_pc.id;
end
$$;

-- Sets the rule for one weekday and replaces its windows. p_windows is a JSON
-- list of {"start_time": "HH:MM", "end_time": "HH:MM"}.
create or replace function public.guardian_set_schedule(
  p_pc_id uuid,
  p_weekday integer,
  p_enabled boolean,
  p_daily_limit_minutes integer,
  p_windows jsonb default '[]'::jsonb
)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.guardian_pc(p_pc_id);
  v_windows jsonb := coalesce(p_windows, '[]'::jsonb);
  v_schedule norvik.schedules;
  v_window jsonb;
  v_start time;
  v_end time;
begin
  if p_weekday is null or p_weekday < 0 or p_weekday > 6 then
    raise exception 'INVALID_WEEKDAY' using detail = 'p_weekday must be 0 (Sunday) to 6 (Saturday).';
  end if;
  if p_daily_limit_minutes is null or p_daily_limit_minutes < 0 or p_daily_limit_minutes > 1440 then
    raise exception 'INVALID_DAILY_LIMIT' using detail = 'p_daily_limit_minutes must be 0 to 1440.';
  end if;
  if pg_catalog.jsonb_typeof(v_windows) <> 'array' then
    raise exception 'INVALID_WINDOWS' using detail = 'p_windows must be a JSON list.';
  end if;

  insert into norvik.schedules as s (pc_id, weekday, enabled, daily_limit_minutes)
  values (v_pc.id, p_weekday, coalesce(p_enabled, true), p_daily_limit_minutes)
  on conflict (pc_id, weekday)
  do update set enabled = excluded.enabled,
                daily_limit_minutes = excluded.daily_limit_minutes,
                updated_at = pg_catalog.now()
  returning * into v_schedule;

  delete from norvik.schedule_windows where schedule_id = v_schedule.id;
  for v_window in select pg_catalog.jsonb_array_elements(v_windows) loop
    begin
      v_start := (v_window ->> 'start_time')::time;
      v_end := (v_window ->> 'end_time')::time;
    exception when others then
      raise exception 'INVALID_WINDOW' using detail = 'Window times must read HH:MM: ' || v_window::text;
    end;
    if v_start is null or v_end is null or v_end <= v_start then
      raise exception 'INVALID_WINDOW'
        using detail = 'A window needs a start before its end on the same day: ' || v_window::text;
    end if;
    insert into norvik.schedule_windows (schedule_id, start_time, end_time)
    values (v_schedule.id, v_start, v_end);
  end loop;

  return pg_catalog.jsonb_build_object(
    'id', v_schedule.id, 'pc_id', v_schedule.pc_id, 'weekday', v_schedule.weekday,
    'enabled', v_schedule.enabled, 'daily_limit_minutes', v_schedule.daily_limit_minutes,
    'windows', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
               'start_time', pg_catalog.to_char(w.start_time, 'HH24:MI:SS'),
               'end_time', pg_catalog.to_char(w.end_time, 'HH24:MI:SS')) order by w.start_time)
        from norvik.schedule_windows w where w.schedule_id = v_schedule.id), '[]'::jsonb));
end
$$;

create or replace function public.guardian_delete_schedule(p_pc_id uuid, p_weekday integer)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.guardian_pc(p_pc_id);
begin
  delete from norvik.schedules where pc_id = v_pc.id and weekday = p_weekday;
end
$$;

create or replace function public.guardian_list_schedules(p_pc_id uuid)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select coalesce(pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
           'id', s.id, 'weekday', s.weekday, 'enabled', s.enabled,
           'daily_limit_minutes', s.daily_limit_minutes,
           'windows', coalesce((
             select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
                      'start_time', pg_catalog.to_char(w.start_time, 'HH24:MI:SS'),
                      'end_time', pg_catalog.to_char(w.end_time, 'HH24:MI:SS')) order by w.start_time)
               from norvik.schedule_windows w where w.schedule_id = s.id), '[]'::jsonb))
         order by s.weekday), '[]'::jsonb)
    from norvik.schedules s
   where s.pc_id = (norvik.guardian_pc(p_pc_id)).id
$$;

create or replace function public.guardian_add_bonus_minutes(
  p_pc_id uuid,
  p_bonus_date date,
  p_bonus_minutes integer
)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.guardian_pc(p_pc_id);
  v_bonus norvik.bonus_times;
begin
  if p_bonus_date is null then
    raise exception 'INVALID_BONUS_DATE' using detail = 'p_bonus_date is required.';
  end if;
  if p_bonus_minutes is null or p_bonus_minutes < 1 or p_bonus_minutes > 1440 then
    raise exception 'INVALID_BONUS_MINUTES' using detail = 'p_bonus_minutes must be 1 to 1440.';
  end if;
  insert into norvik.bonus_times (pc_id, bonus_date, bonus_minutes)
  values (v_pc.id, p_bonus_date, p_bonus_minutes)
  returning * into v_bonus;
  return pg_catalog.jsonb_build_object('id', v_bonus.id, 'pc_id', v_bonus.pc_id,
    'bonus_date', pg_catalog.to_char(v_bonus.bonus_date, 'YYYY-MM-DD'),
    'bonus_minutes', v_bonus.bonus_minutes);
end
$$;

create or replace function public.guardian_set_forced_lock(p_pc_id uuid, p_forced_lock boolean)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.guardian_pc(p_pc_id);
begin
  if p_forced_lock is null then
    raise exception 'INVALID_FORCED_LOCK' using detail = 'p_forced_lock must be true or false.';
  end if;
  insert into norvik.pc_controls as c (pc_id, forced_lock)
  values (v_pc.id, p_forced_lock)
  on conflict (pc_id) do update set forced_lock = excluded.forced_lock, updated_at = pg_catalog.now();
  return norvik.pc_json(v_pc);
end
$$;

create or replace function public.guardian_add_checklist_item(
  p_pc_id uuid,
  p_title text,
  p_description text default null,
  p_weekdays integer[] default null,
  p_sort_order integer default 0
)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.guardian_pc(p_pc_id);
  v_title text := pg_catalog.btrim(coalesce(p_title, ''));
  v_item norvik.checklist_items;
begin
  if v_title = '' or pg_catalog.length(v_title) > 200 then
    raise exception 'INVALID_TITLE' using detail = 'The title must be 1 to 200 characters.';
  end if;
  if p_weekdays is not null and not (p_weekdays <@ array[0,1,2,3,4,5,6]) then
    raise exception 'INVALID_WEEKDAYS' using detail = 'Weekdays are 0 (Sunday) to 6 (Saturday).';
  end if;
  insert into norvik.checklist_items (pc_id, title, description, weekdays, sort_order)
  values (v_pc.id, v_title, nullif(pg_catalog.btrim(p_description), ''), p_weekdays::smallint[],
          coalesce(p_sort_order, 0))
  returning * into v_item;
  return pg_catalog.jsonb_build_object('id', v_item.id, 'pc_id', v_item.pc_id, 'title', v_item.title,
    'description', v_item.description, 'weekdays', v_item.weekdays, 'active', v_item.active,
    'sort_order', v_item.sort_order);
end
$$;

-- Items are retired rather than deleted, so a completion that a PC sends
-- later for an item that was just removed is still accepted.
create or replace function public.guardian_remove_checklist_item(p_item_id uuid)
returns void
language plpgsql
security definer
set search_path = ''
as $$
begin
  update norvik.checklist_items i
     set active = false
   where i.id = p_item_id
     and i.pc_id in (select p.id from norvik.pcs p where p.guardian_id = norvik.current_guardian());
  if not found then
    raise exception 'CHECKLIST_ITEM_NOT_FOUND' using detail = 'No such item on a PC of the signed-in guardian.';
  end if;
end
$$;

create or replace function public.guardian_list_checklist(p_pc_id uuid, p_target_date date default null)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select coalesce(pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
           'id', i.id, 'title', i.title, 'description', i.description, 'weekdays', i.weekdays,
           'sort_order', i.sort_order,
           'completed', l.completed, 'completed_at', norvik.iso_utc(l.completed_at))
         order by i.sort_order, i.created_at, i.id), '[]'::jsonb)
    from norvik.checklist_items i
    left join norvik.checklist_logs l
      on l.checklist_item_id = i.id
     and l.target_date = coalesce(p_target_date, (pg_catalog.now() at time zone 'UTC')::date)
   where i.pc_id = (norvik.guardian_pc(p_pc_id)).id and i.active
$$;

create or replace function public.guardian_get_usage(p_pc_id uuid, p_from date, p_to date)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select coalesce(pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
           'usage_date', pg_catalog.to_char(u.usage_date, 'YYYY-MM-DD'),
           'used_minutes', u.used_minutes) order by u.usage_date), '[]'::jsonb)
    from norvik.usage_daily u
   where u.pc_id = (norvik.guardian_pc(p_pc_id)).id
     and u.usage_date between p_from and p_to
$$;

create or replace function public.guardian_get_activity(p_pc_id uuid, p_limit integer default 50)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select coalesce(pg_catalog.jsonb_agg(r.row order by r.logged_at desc, r.id desc), '[]'::jsonb)
    from (select l.id, l.logged_at, pg_catalog.jsonb_build_object(
                   'logged_at', norvik.iso_utc(l.logged_at),
                   'logged_minute', norvik.iso_utc(l.logged_minute),
                   'process_name', l.process_name, 'window_title', l.window_title,
                   'url', l.url, 'domain', l.domain) as row
            from norvik.usage_logs l
           where l.pc_id = (norvik.guardian_pc(p_pc_id)).id
           order by l.logged_at desc, l.id desc
           limit least(greatest(coalesce(p_limit, 50), 1), 1000)) r
$$;

create or replace function public.guardian_get_policy_events(p_pc_id uuid, p_limit integer default 50)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select coalesce(pg_catalog.jsonb_agg(r.row order by r.created_at desc, r.id desc), '[]'::jsonb)
    from (select e.id, e.created_at, pg_catalog.jsonb_build_object(
                   'event_type', e.event_type, 'message', e.message, 'metadata', e.metadata,
                   'created_at', norvik.iso_utc(e.created_at)) as row
            from norvik.policy_events e
           where e.pc_id = (norvik.guardian_pc(p_pc_id)).id
           order by e.created_at desc, e.id desc
           limit least(greatest(coalesce(p_limit, 50), 1), 1000)) r
$$;

revoke all on function norvik.current_guardian() from public;
revoke all on function norvik.guardian_pc(uuid) from public;
revoke all on function norvik.new_registration_code() from public;

do $$
declare
  f text;
  r text;
begin
  foreach f in array array[
    'public.guardian_create_registration_code()',
    'public.guardian_list_pcs()',
    'public.guardian_rename_pc(uuid, text)',
    'public.guardian_delete_pc(uuid)',
    'public.guardian_set_schedule(uuid, integer, boolean, integer, jsonb)',
    'public.guardian_delete_schedule(uuid, integer)',
    'public.guardian_list_schedules(uuid)',
    'public.guardian_add_bonus_minutes(uuid, date, integer)',
    'public.guardian_set_forced_lock(uuid, boolean)',
    'public.guardian_add_checklist_item(uuid, text, text, integer[], integer)',
    'public.guardian_remove_checklist_item(uuid)',
    'public.guardian_list_checklist(uuid, date)',
    'public.guardian_get_usage(uuid, date, date)',
    'public.guardian_get_activity(uuid, integer)',
    'public.guardian_get_policy_events(uuid, integer)'
  ] loop
    execute format('revoke all on function %s from public', f);
    foreach r in array array['anon', 'authenticated', 'service_role'] loop
      if exists (select 1 from pg_roles where rolname = r) then
        execute format('revoke all on function %s from %I', f, r);
      end if;
    end loop;
    execute format('grant execute on function %s to authenticated', f);
  end loop;
end $$;
