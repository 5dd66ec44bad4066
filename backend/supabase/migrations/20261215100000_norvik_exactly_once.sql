-- Reports counted exactly once and bounded.
--
-- A device may send the same report again: when an answer is lost after the
-- service committed, or when its queue write-back fails. Each report carries a
-- request id made when the report was created; the first call with an id
-- records it, a repeat is accepted and changes nothing. Calls without an id
-- (older clients) are recorded as before.
--
-- What a device sends is bounded by the service's own clock, since a child
-- controls the PC's clock and can edit the queue files: dates within a few
-- days of the service's date, instants within a few days before its time and
-- minutes after it, at most 1440 minutes per PC and day. A refusal raises one
-- of the *_OUT_OF_RANGE / USAGE_DAILY_LIMIT_REACHED messages, which the client
-- treats as final (it drops the report instead of retrying it for ever).
--
-- Device procedures answer POST only (the two reads also become volatile):
-- as GET the machine id would travel in the URL and its logs.
--
-- Failed registration attempts are counted per caller address and overall,
-- so that codes cannot be guessed at speed.

create table norvik.device_requests (
  pc_id uuid not null references norvik.pcs (id) on delete cascade,
  request_id uuid not null,
  received_at timestamptz not null default now(),
  primary key (pc_id, request_id)
);
create index device_requests_pc_received_idx on norvik.device_requests (pc_id, received_at);

create table norvik.registration_failures (
  id bigint generated always as identity primary key,
  address text,
  failed_at timestamptz not null default now()
);
create index registration_failures_at_idx on norvik.registration_failures (failed_at);
create index registration_failures_address_idx on norvik.registration_failures (address, failed_at);

-- Rows sent by devices are listed in the order the service received them: a
-- device's own instants can lie.
create index usage_logs_pc_created_idx on norvik.usage_logs (pc_id, created_at desc, id desc);

alter table norvik.device_requests enable row level security;
alter table norvik.registration_failures enable row level security;
revoke all on norvik.device_requests, norvik.registration_failures from public;
revoke all on all sequences in schema norvik from public;
do $$
declare r text;
begin
  foreach r in array array['anon', 'authenticated'] loop
    if exists (select 1 from pg_roles where rolname = r) then
      execute format('revoke all on norvik.device_requests, norvik.registration_failures from %I', r);
      execute format('revoke all on all sequences in schema norvik from %I', r);
    end if;
  end loop;
end $$;

-- ---------------------------------------------------------------------------
-- Helpers

-- Limits, in one place. Dates: the service's UTC date, widened by a day for
-- PCs east or west of UTC.
create or replace function norvik.report_window_days() returns integer
language sql immutable set search_path = '' as $$ select 7 $$;

create or replace function norvik.check_report_date(p_date date, p_name text)
returns void
language plpgsql
stable
set search_path = ''
as $$
declare
  v_today date := (pg_catalog.now() at time zone 'UTC')::date;
begin
  if p_date is null then
    raise exception 'INVALID_%', pg_catalog.upper(p_name) using detail = p_name || ' is required.';
  end if;
  if p_date < v_today - (norvik.report_window_days() + 1) or p_date > v_today + 1 then
    raise exception '%_OUT_OF_RANGE', pg_catalog.upper(p_name)
      using detail = pg_catalog.format('%s %s is not within %s days before and 1 day after the service date %s.',
                                       p_name, p_date, norvik.report_window_days(), v_today);
  end if;
end
$$;

create or replace function norvik.check_report_instant(p_at timestamptz, p_name text)
returns void
language plpgsql
stable
set search_path = ''
as $$
begin
  if p_at is null then
    raise exception 'INVALID_%', pg_catalog.upper(p_name) using detail = p_name || ' is required.';
  end if;
  if p_at < pg_catalog.now() - pg_catalog.make_interval(days => norvik.report_window_days())
     or p_at > pg_catalog.now() + interval '10 minutes' then
    raise exception '%_OUT_OF_RANGE', pg_catalog.upper(p_name)
      using detail = pg_catalog.format('%s %s is not within %s days before and 10 minutes after the service time %s.',
                                       p_name, p_at, norvik.report_window_days(), norvik.iso_utc(pg_catalog.now()));
  end if;
end
$$;

-- True when this device already sent a report with this id.
create or replace function norvik.request_seen(p_pc_id uuid, p_request_id uuid)
returns boolean
language sql
stable
set search_path = ''
as $$
  select p_request_id is not null and exists (
    select 1 from norvik.device_requests r where r.pc_id = p_pc_id and r.request_id = p_request_id)
$$;

-- Records the id; false when a parallel call with the same id got there
-- first (the insert waits for that call's transaction, so only one records).
create or replace function norvik.claim_request(p_pc_id uuid, p_request_id uuid)
returns boolean
language plpgsql
volatile
set search_path = ''
as $$
begin
  if p_request_id is null then
    return true;
  end if;
  insert into norvik.device_requests (pc_id, request_id) values (p_pc_id, p_request_id)
  on conflict do nothing;
  return found;
end
$$;

-- The caller's address as the platform's proxy reports it, or null. The
-- last x-forwarded-for entry is the one the nearest proxy added; earlier
-- entries come from the caller and prove nothing.
create or replace function norvik.caller_address()
returns text
language plpgsql
stable
set search_path = ''
as $$
declare
  v_headers jsonb;
  v_forwarded text[];
begin
  begin
    v_headers := nullif(pg_catalog.current_setting('request.headers', true), '')::jsonb;
  exception when others then
    return null;
  end;
  if v_headers is null then
    return null;
  end if;
  if coalesce(v_headers ->> 'cf-connecting-ip', '') <> '' then
    return pg_catalog.left(v_headers ->> 'cf-connecting-ip', 64);
  end if;
  if coalesce(v_headers ->> 'x-real-ip', '') <> '' then
    return pg_catalog.left(v_headers ->> 'x-real-ip', 64);
  end if;
  v_forwarded := pg_catalog.string_to_array(coalesce(v_headers ->> 'x-forwarded-for', ''), ',');
  if pg_catalog.cardinality(v_forwarded) > 0 then
    return nullif(pg_catalog.left(pg_catalog.btrim(v_forwarded[pg_catalog.cardinality(v_forwarded)]), 64), '');
  end if;
  return null;
end
$$;

-- Device procedures answer POST only. PostgREST runs GET calls of any
-- procedure that does not write (volatile or not), and a GET carries the
-- machine id in its URL, where proxies and request logs keep it.
create or replace function norvik.require_post()
returns void
language plpgsql
stable
set search_path = ''
as $$
begin
  if pg_catalog.current_setting('request.method', true) in ('GET', 'HEAD') then
    raise exception 'POST_REQUIRED'
      using errcode = 'PT405', detail = 'Device procedures are called with POST.';
  end if;
end
$$;

create or replace function norvik.authorize_device(p_pc_id uuid, p_machine_id text)
returns norvik.pcs
language plpgsql
stable
set search_path = ''
as $$
declare
  v_pc norvik.pcs;
begin
  perform norvik.require_post();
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

-- ---------------------------------------------------------------------------
-- Registration with an attempt limit.

create or replace function norvik.registration_refused(p_address text)
returns boolean
language sql
stable
set search_path = ''
as $$
  -- 10 failures from one address, or 300 from anywhere, within 15 minutes.
  select (p_address is not null and (
            select pg_catalog.count(*) from norvik.registration_failures f
             where f.address = p_address and f.failed_at > pg_catalog.now() - interval '15 minutes') >= 10)
      or (select pg_catalog.count(*) from norvik.registration_failures f
           where f.failed_at > pg_catalog.now() - interval '15 minutes') >= 300
$$;

create or replace function norvik.registration_failed(p_address text, p_message text)
returns jsonb
language plpgsql
volatile
set search_path = ''
as $$
begin
  delete from norvik.registration_failures where failed_at < pg_catalog.now() - interval '1 day';
  insert into norvik.registration_failures (address) values (p_address);
  return pg_catalog.jsonb_build_object('success', false, 'pc_id', null, 'guardian_id', null, 'message', p_message);
end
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
  v_address text := norvik.caller_address();
  v_hash bytea;
  v_row norvik.registration_codes;
  v_pc_id uuid;
begin
  perform norvik.require_post();
  if norvik.registration_refused(v_address) then
    return pg_catalog.jsonb_build_object('success', false, 'pc_id', null, 'guardian_id', null,
      'message', 'TOO_MANY_ATTEMPTS');
  end if;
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
    return norvik.registration_failed(v_address, 'INVALID_CODE');
  end if;
  if v_row.used_at is not null then
    return norvik.registration_failed(v_address, 'ALREADY_REGISTERED');
  end if;
  if v_row.expires_at <= pg_catalog.now() then
    return norvik.registration_failed(v_address, 'EXPIRED_CODE');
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

-- ---------------------------------------------------------------------------
-- Reads: POST only, and no state for a date far from the service's own (a
-- PC clock set ahead must not fetch a fresh day's allowance).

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
  v_today date := (pg_catalog.now() at time zone 'UTC')::date;
  v_date date := coalesce(p_target_date, v_today);
  v_weekday smallint;
begin
  if v_date < v_today - 1 or v_date > v_today + 1 then
    raise exception 'TARGET_DATE_OUT_OF_RANGE'
      using detail = pg_catalog.format('p_target_date %s is more than a day from the service date %s.', v_date, v_today);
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

create or replace function public.get_client_control_state(
  p_pc_id uuid,
  p_machine_id text
)
returns jsonb
language plpgsql
volatile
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

-- The heartbeat also forgets request ids that no bounded report can repeat.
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
  delete from norvik.device_requests
   where pc_id = v_pc.id and received_at < pg_catalog.now() - interval '30 days';
end
$$;

-- ---------------------------------------------------------------------------
-- Reports with request ids. The old signatures go, so that a call without
-- p_request_id reaches the new function through its default.

drop function public.client_increment_usage_daily(uuid, text, date, integer);
drop function public.client_insert_usage_log(uuid, text, timestamptz, timestamptz, text, text, text, text);
drop function public.client_complete_checklist(uuid, text, uuid, date, boolean);
drop function public.client_log_policy_event(uuid, text, text, text, jsonb);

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
  perform norvik.check_report_date(p_usage_date, 'usage_date');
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

create or replace function public.client_insert_usage_log(
  p_pc_id uuid,
  p_machine_id text,
  p_logged_at timestamptz,
  p_logged_minute timestamptz,
  p_process_name text,
  p_window_title text,
  p_url text default null,
  p_domain text default null,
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
  perform norvik.check_report_instant(p_logged_at, 'logged_at');
  perform norvik.check_report_instant(p_logged_minute, 'logged_minute');
  if not norvik.claim_request(v_pc.id, p_request_id) then
    return;
  end if;
  -- Over-long texts are cut rather than refused: the window title is the
  -- child's to choose, and a refused row would be lost.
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
  perform norvik.check_report_date(p_target_date, 'target_date');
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

create or replace function public.client_log_policy_event(
  p_pc_id uuid,
  p_machine_id text,
  p_event_type text,
  p_message text,
  p_metadata jsonb default '{}'::jsonb,
  p_request_id uuid default null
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
  if norvik.request_seen(v_pc.id, p_request_id) then
    return;
  end if;
  if coalesce(p_event_type, '') = '' or pg_catalog.length(p_event_type) > 100 then
    raise exception 'INVALID_EVENT_TYPE' using detail = 'p_event_type must be 1 to 100 characters.';
  end if;
  if pg_catalog.jsonb_typeof(v_metadata) <> 'object' then
    raise exception 'INVALID_METADATA' using detail = 'p_metadata must be a JSON object.';
  end if;
  if pg_catalog.length(v_metadata::text) > 8192 then
    raise exception 'INVALID_METADATA' using detail = 'p_metadata is larger than 8 KiB.';
  end if;
  if not norvik.claim_request(v_pc.id, p_request_id) then
    return;
  end if;
  insert into norvik.policy_events (pc_id, event_type, message, metadata)
  values (v_pc.id, p_event_type, pg_catalog.left(coalesce(p_message, ''), 2000), v_metadata);
end
$$;

-- ---------------------------------------------------------------------------
-- The guardian's activity list: newest received first.

create or replace function public.guardian_get_activity(p_pc_id uuid, p_limit integer default 50)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select coalesce(pg_catalog.jsonb_agg(r.row order by r.created_at desc, r.id desc), '[]'::jsonb)
    from (select l.id, l.created_at, pg_catalog.jsonb_build_object(
                   'logged_at', norvik.iso_utc(l.logged_at),
                   'logged_minute', norvik.iso_utc(l.logged_minute),
                   'received_at', norvik.iso_utc(l.created_at),
                   'process_name', l.process_name, 'window_title', l.window_title,
                   'url', l.url, 'domain', l.domain) as row
            from norvik.usage_logs l
           where l.pc_id = (norvik.guardian_pc(p_pc_id)).id
           order by l.created_at desc, l.id desc
           limit least(greatest(coalesce(p_limit, 50), 1), 1000)) r
$$;

-- ---------------------------------------------------------------------------
-- Grants.

do $$
declare f text;
begin
  foreach f in array array[
    'norvik.report_window_days()',
    'norvik.require_post()',
    'norvik.check_report_date(date, text)',
    'norvik.check_report_instant(timestamptz, text)',
    'norvik.request_seen(uuid, uuid)',
    'norvik.claim_request(uuid, uuid)',
    'norvik.caller_address()',
    'norvik.registration_refused(text)',
    'norvik.registration_failed(text, text)'
  ] loop
    execute format('revoke all on function %s from public', f);
  end loop;
end $$;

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
    'public.client_increment_usage_daily(uuid, text, date, integer, uuid)',
    'public.client_insert_usage_log(uuid, text, timestamptz, timestamptz, text, text, text, text, uuid)',
    'public.client_complete_checklist(uuid, text, uuid, date, boolean, uuid)',
    'public.client_log_policy_event(uuid, text, text, text, jsonb, uuid)'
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
