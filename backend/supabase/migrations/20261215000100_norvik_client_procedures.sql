-- Procedures that the PC client calls with the publishable key (role anon).
-- Each one runs as its owner with an empty search path, and every call made by
-- a device proves itself with the pc id together with the machine id.

create or replace function norvik.iso_utc(p_at timestamptz)
returns text
language sql
immutable
set search_path = ''
as $$
  select pg_catalog.to_char(p_at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')
$$;

create or replace function norvik.machine_id_hash(p_machine_id text)
returns bytea
language sql
immutable
set search_path = ''
as $$
  select pg_catalog.sha256(pg_catalog.convert_to(p_machine_id, 'UTF8'))
$$;

-- The pc id alone is not secret (it is shown to the guardian); a caller must
-- also know the machine id that was sent at registration.
create or replace function norvik.authorize_device(p_pc_id uuid, p_machine_id text)
returns norvik.pcs
language plpgsql
stable
set search_path = ''
as $$
declare
  v_pc norvik.pcs;
begin
  if p_pc_id is not null and p_machine_id is not null and p_machine_id <> '' then
    select * into v_pc
      from norvik.pcs p
     where p.id = p_pc_id
       and p.machine_id_hash = norvik.machine_id_hash(p_machine_id);
  end if;
  if v_pc.id is null then
    raise exception 'PC_NOT_AUTHORIZED'
      using detail = 'The pc id is unknown or the machine id does not belong to it.',
            hint = 'Register the PC again with a new registration code.';
  end if;
  return v_pc;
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
    'registered_at', norvik.iso_utc(p_pc.registered_at),
    'last_seen_at', norvik.iso_utc(p_pc.last_seen_at)
  )
$$;

create or replace function public.register_pc_client(
  p_registration_code text,
  p_pc_name text,
  p_machine_id text
)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_code text := pg_catalog.upper(pg_catalog.btrim(coalesce(p_registration_code, '')));
  v_name text := pg_catalog.btrim(coalesce(p_pc_name, ''));
  v_hash bytea;
  v_row norvik.registration_codes;
  v_pc_id uuid;
begin
  if v_name = '' then
    return pg_catalog.jsonb_build_object('success', false, 'pc_id', null, 'guardian_id', null,
      'message', 'PC 이름을 입력해 주세요.');
  end if;
  if pg_catalog.length(v_name) > 100 then
    return pg_catalog.jsonb_build_object('success', false, 'pc_id', null, 'guardian_id', null,
      'message', 'PC 이름은 100자 이내로 입력해 주세요.');
  end if;
  if coalesce(p_machine_id, '') = '' or pg_catalog.length(p_machine_id) > 200 then
    return pg_catalog.jsonb_build_object('success', false, 'pc_id', null, 'guardian_id', null,
      'message', '기기 식별값이 올바르지 않습니다.');
  end if;
  v_hash := norvik.machine_id_hash(p_machine_id);

  -- The row lock makes two registrations racing for one code take turns.
  select * into v_row from norvik.registration_codes r where r.code = v_code for update;
  if v_row.code is null then
    return pg_catalog.jsonb_build_object('success', false, 'pc_id', null, 'guardian_id', null,
      'message', 'INVALID_CODE');
  end if;
  if v_row.used_at is not null then
    return pg_catalog.jsonb_build_object('success', false, 'pc_id', null, 'guardian_id', null,
      'message', 'ALREADY_REGISTERED');
  end if;
  if v_row.expires_at <= pg_catalog.now() then
    return pg_catalog.jsonb_build_object('success', false, 'pc_id', null, 'guardian_id', null,
      'message', 'EXPIRED_CODE');
  end if;

  -- The same machine paired again with the same guardian keeps its PC, so
  -- its rules and history stay with it.
  select p.id into v_pc_id
    from norvik.pcs p
   where p.guardian_id = v_row.guardian_id and p.machine_id_hash = v_hash
   order by p.registered_at
   limit 1;
  if v_pc_id is null then
    insert into norvik.pcs (guardian_id, name, machine_id_hash)
    values (v_row.guardian_id, v_name, v_hash)
    returning id into v_pc_id;
    insert into norvik.pc_controls (pc_id) values (v_pc_id);
  else
    update norvik.pcs set name = v_name, registered_at = pg_catalog.now() where id = v_pc_id;
  end if;

  update norvik.registration_codes
     set used_at = pg_catalog.now(), pc_id = v_pc_id
   where code = v_code;

  return pg_catalog.jsonb_build_object('success', true, 'pc_id', v_pc_id,
    'guardian_id', v_row.guardian_id, 'message', 'REGISTERED');
end
$$;

create or replace function public.get_client_state(
  p_pc_id uuid,
  p_machine_id text,
  p_target_date date
)
returns jsonb
language plpgsql
stable
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id);
  v_date date := coalesce(p_target_date, (pg_catalog.now() at time zone 'UTC')::date);
  v_weekday smallint := pg_catalog.date_part('dow', v_date)::smallint;
begin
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

create or replace function public.get_client_control_state(
  p_pc_id uuid,
  p_machine_id text
)
returns jsonb
language plpgsql
stable
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id);
begin
  return pg_catalog.jsonb_build_object(
    'success', true,
    'pc', norvik.pc_json(v_pc),
    'syncedAt', norvik.iso_utc(pg_catalog.now()));
end
$$;

create or replace function public.client_heartbeat(
  p_pc_id uuid,
  p_machine_id text
)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id);
begin
  update norvik.pcs set last_seen_at = pg_catalog.now() where id = v_pc.id;
end
$$;

create or replace function public.client_increment_usage_daily(
  p_pc_id uuid,
  p_machine_id text,
  p_usage_date date,
  p_minutes integer
)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id);
begin
  if p_usage_date is null then
    raise exception 'INVALID_USAGE_DATE' using detail = 'p_usage_date is required.';
  end if;
  if p_minutes is null or p_minutes < 1 or p_minutes > 1440 then
    raise exception 'INVALID_MINUTES' using detail = 'p_minutes must be between 1 and 1440.';
  end if;
  -- One statement, so parallel calls for the same day add up instead of
  -- overwriting each other.
  insert into norvik.usage_daily as u (pc_id, usage_date, used_minutes)
  values (v_pc.id, p_usage_date, p_minutes)
  on conflict (pc_id, usage_date)
  do update set used_minutes = u.used_minutes + excluded.used_minutes,
                updated_at = pg_catalog.now();
end
$$;

create or replace function public.client_insert_usage_log(
  p_pc_id uuid,
  p_machine_id text,
  p_logged_at timestamptz,
  p_logged_minute timestamptz,
  p_process_name text,
  p_window_title text,
  p_url text default null,
  p_domain text default null
)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id);
begin
  if p_logged_at is null or p_logged_minute is null then
    raise exception 'INVALID_LOGGED_AT' using detail = 'p_logged_at and p_logged_minute are required.';
  end if;
  -- Over-long texts are cut rather than refused: a refused row would stay in
  -- the client's queue for good.
  insert into norvik.usage_logs (pc_id, logged_at, logged_minute, process_name, window_title, url, domain)
  values (v_pc.id, p_logged_at, p_logged_minute,
          pg_catalog.left(coalesce(nullif(p_process_name, ''), 'unknown'), 260),
          pg_catalog.left(coalesce(p_window_title, ''), 1000),
          pg_catalog.left(p_url, 2048),
          pg_catalog.left(p_domain, 253));
end
$$;

create or replace function public.client_complete_checklist(
  p_pc_id uuid,
  p_machine_id text,
  p_checklist_item_id uuid,
  p_target_date date,
  p_completed boolean
)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id);
begin
  if p_target_date is null or p_completed is null then
    raise exception 'INVALID_CHECKLIST_LOG' using detail = 'p_target_date and p_completed are required.';
  end if;
  if not exists (select 1 from norvik.checklist_items i
                  where i.id = p_checklist_item_id and i.pc_id = v_pc.id) then
    raise exception 'CHECKLIST_ITEM_NOT_FOUND'
      using detail = 'The checklist item does not belong to this PC.';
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

create or replace function public.client_log_policy_event(
  p_pc_id uuid,
  p_machine_id text,
  p_event_type text,
  p_message text,
  p_metadata jsonb default '{}'::jsonb
)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id);
  v_metadata jsonb := coalesce(p_metadata, '{}'::jsonb);
begin
  if coalesce(p_event_type, '') = '' or pg_catalog.length(p_event_type) > 100 then
    raise exception 'INVALID_EVENT_TYPE' using detail = 'p_event_type must be 1 to 100 characters.';
  end if;
  if pg_catalog.jsonb_typeof(v_metadata) <> 'object' then
    raise exception 'INVALID_METADATA' using detail = 'p_metadata must be a JSON object.';
  end if;
  if pg_catalog.length(v_metadata::text) > 8192 then
    raise exception 'INVALID_METADATA' using detail = 'p_metadata is larger than 8 KiB.';
  end if;
  insert into norvik.policy_events (pc_id, event_type, message, metadata)
  values (v_pc.id, p_event_type, pg_catalog.left(coalesce(p_message, ''), 2000), v_metadata);
end
$$;

-- Helpers are for the procedures only.
revoke all on function norvik.iso_utc(timestamptz) from public;
revoke all on function norvik.machine_id_hash(text) from public;
revoke all on function norvik.authorize_device(uuid, text) from public;
revoke all on function norvik.pc_json(norvik.pcs) from public;

-- The device procedures: anon only. Supabase also grants execute on new
-- functions to anon, authenticated and service_role by default, so those
-- grants are taken back explicitly before anon gets its own.
do $$
declare
  f text;
  r text;
begin
  foreach f in array array[
    'public.register_pc_client(text, text, text)',
    'public.get_client_state(uuid, text, date)',
    'public.get_client_control_state(uuid, text)',
    'public.client_heartbeat(uuid, text)',
    'public.client_increment_usage_daily(uuid, text, date, integer)',
    'public.client_insert_usage_log(uuid, text, timestamptz, timestamptz, text, text, text, text)',
    'public.client_complete_checklist(uuid, text, uuid, date, boolean)',
    'public.client_log_policy_event(uuid, text, text, text, jsonb)'
  ] loop
    execute format('revoke all on function %s from public', f);
    foreach r in array array['anon', 'authenticated', 'service_role'] loop
      if exists (select 1 from pg_roles where rolname = r) then
        execute format('revoke all on function %s from %I', f, r);
      end if;
    end loop;
    execute format('grant execute on function %s to anon', f);
  end loop;
end $$;
