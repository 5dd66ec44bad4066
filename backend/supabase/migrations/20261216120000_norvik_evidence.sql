-- Evidence the child can neither forge nor bury.
--
-- Events a device may report are listed in norvik.event_types (adding a type
-- is one insert in a later migration); their message and details are bounded.
-- Each PC has a budget: a token bucket shared by events and activity rows and
-- a daily byte budget. Reports over it are counted, not stored, and the count
-- is kept in one event of the service's own per PC and day. Events carry who
-- said them: the device, whose word it is, or the service, which saw it:
-- a heartbeat gap while the PC was expected to be in use, and a device clock
-- far from the service's.

create table norvik.settings (
  name text primary key,
  value numeric not null,
  description text not null default ''
);
alter table norvik.settings enable row level security;
revoke all on norvik.settings from public;

insert into norvik.settings (name, value, description) values
  ('report_bucket_size', 2000, 'Events and activity rows a PC may send at once (a day of activity rows fits).'),
  ('report_bucket_refill_per_minute', 2, 'Events and activity rows a PC earns back per minute.'),
  ('report_bytes_per_day', 4194304, 'Bytes of events and activity rows a PC may store per UTC day.'),
  ('gap_minutes', 3, 'A heartbeat gap longer than this, while the PC was expected in use, is recorded.'),
  ('clock_skew_minutes', 10, 'A device time further than this from the service''s is recorded.')
on conflict (name) do nothing;

create or replace function norvik.setting(p_name text)
returns numeric
language sql
stable
set search_path = ''
as $$
  select s.value from norvik.settings s where s.name = p_name
$$;

create table norvik.event_types (
  name text primary key check (name ~ '^[A-Z][A-Z0-9_]{1,63}$'),
  source text not null check (source in ('device', 'service')),
  description text not null default ''
);
alter table norvik.event_types enable row level security;
revoke all on norvik.event_types from public;

insert into norvik.event_types (name, source, description) values
  ('QUEUE_UNREADABLE', 'device', 'An offline queue file could not be read.'),
  ('QUEUE_FILE_SET_ASIDE', 'device', 'An unreadable queue file was set aside.'),
  ('CLOCK_CHANGED', 'device', 'The system clock changed.'),
  ('TIME_ZONE_CHANGED', 'device', 'The system time zone changed.'),
  ('OFFLINE_PERIOD', 'device', 'The client was offline.'),
  ('CLIENT_ENDED_WITHOUT_APPROVAL', 'device', 'The client ended without an approved exit.'),
  ('POLICY_CACHE_UNREADABLE', 'device', 'The policy cache file could not be read.'),
  ('REGISTRATION_MISSING', 'device', 'An installed PC has no valid registration.'),
  ('EXIT_AUTH_FAILED', 'device', 'A guardian exit authentication failed.'),
  ('EXIT_AUTH_SUCCEEDED', 'device', 'A guardian exit authentication succeeded.'),
  ('EXIT_AUTH_THROTTLED', 'device', 'An exit attempt was refused: too many attempts.'),
  ('SAFE_BOOT', 'device', 'The PC was started in safe mode (seen by the watchdog service).'),
  ('OTHER_ACCOUNT_SIGNED_IN', 'device', 'Another non-administrator account signed in at the console (seen by the watchdog service).'),
  ('SESSION_LOGGED_OFF_WITHOUT_CLIENT', 'device', 'The watchdog service logged the session off: no live client for too long.'),
  ('RECORDS_DROPPED', 'device', 'Stored or received records of the wrong shape were left out.'),
  ('REGISTRATION_LOST', 'device', 'The service refused this PC''s identity three times; it was registered again.'),
  ('HOST_INCIDENT', 'device', 'An incident the native host handed to the page.'),
  ('CLIENT_FAULT', 'device', 'An error at the top of the interface; the PC stayed locked.'),
  ('SERVICE_SAW_GAP', 'service', 'No heartbeat for longer than allowed while the PC was expected in use.'),
  ('SERVICE_SAW_CLOCK_SKEW', 'service', 'The device time differed from the service time.'),
  ('SERVICE_DROPPED_REPORTS', 'service', 'Reports over the PC''s budget were counted and not stored.')
on conflict (name) do nothing;

alter table norvik.policy_events
  add column source text not null default 'device' check (source in ('device', 'service'));

create table norvik.pc_budgets (
  pc_id uuid primary key references norvik.pcs (id) on delete cascade,
  tokens double precision not null,
  refilled_at timestamptz not null default now(),
  budget_day date not null,
  bytes_used bigint not null default 0,
  dropped_count integer not null default 0,
  dropped_bytes bigint not null default 0,
  -- The day's one event that counts the dropped reports.
  drop_event_id bigint
);
alter table norvik.pc_budgets enable row level security;
revoke all on norvik.pc_budgets from public;

do $$
declare r text;
begin
  foreach r in array array['anon', 'authenticated'] loop
    if exists (select 1 from pg_roles where rolname = r) then
      execute format('revoke all on norvik.settings, norvik.event_types, norvik.pc_budgets from %I', r);
    end if;
  end loop;
end $$;

-- An event of the service's own.
create or replace function norvik.service_event(p_pc_id uuid, p_type text, p_message text, p_metadata jsonb)
returns bigint
language sql
volatile
set search_path = ''
as $$
  insert into norvik.policy_events (pc_id, event_type, message, metadata, source)
  values (p_pc_id, p_type, p_message, p_metadata, 'service')
  returning id
$$;

-- Takes one token and p_bytes of the day's budget; false (and the drop
-- counted) when either is spent. The PC's row lock makes parallel reports
-- take turns.
create or replace function norvik.spend_budget(p_pc_id uuid, p_bytes integer)
returns boolean
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_size double precision := norvik.setting('report_bucket_size');
  v_refill double precision := norvik.setting('report_bucket_refill_per_minute');
  v_day date := (pg_catalog.now() at time zone 'UTC')::date;
  b norvik.pc_budgets;
begin
  insert into norvik.pc_budgets (pc_id, tokens, budget_day) values (p_pc_id, v_size, v_day)
  on conflict (pc_id) do nothing;
  select * into b from norvik.pc_budgets where pc_id = p_pc_id for update;
  if b.budget_day <> v_day then
    b.budget_day := v_day;
    b.bytes_used := 0;
    b.dropped_count := 0;
    b.dropped_bytes := 0;
    b.drop_event_id := null;
  end if;
  b.tokens := least(v_size, b.tokens + greatest(0, pg_catalog.date_part('epoch', pg_catalog.now() - b.refilled_at)) / 60 * v_refill);
  b.refilled_at := pg_catalog.now();
  if b.tokens >= 1 and b.bytes_used + p_bytes <= norvik.setting('report_bytes_per_day') then
    b.tokens := b.tokens - 1;
    b.bytes_used := b.bytes_used + p_bytes;
    update norvik.pc_budgets set tokens = b.tokens, refilled_at = b.refilled_at, budget_day = b.budget_day,
           bytes_used = b.bytes_used, dropped_count = b.dropped_count, dropped_bytes = b.dropped_bytes,
           drop_event_id = b.drop_event_id
     where pc_id = p_pc_id;
    return true;
  end if;
  b.dropped_count := b.dropped_count + 1;
  b.dropped_bytes := b.dropped_bytes + p_bytes;
  if b.drop_event_id is null then
    b.drop_event_id := norvik.service_event(p_pc_id, 'SERVICE_DROPPED_REPORTS',
      'Reports over this PC''s budget were counted and not stored.',
      pg_catalog.jsonb_build_object('dropped', b.dropped_count, 'bytes', b.dropped_bytes,
        'first_at', norvik.iso_utc(pg_catalog.now()), 'last_at', norvik.iso_utc(pg_catalog.now())));
  else
    update norvik.policy_events e
       set metadata = e.metadata || pg_catalog.jsonb_build_object('dropped', b.dropped_count,
             'bytes', b.dropped_bytes, 'last_at', norvik.iso_utc(pg_catalog.now()))
     where e.id = b.drop_event_id;
  end if;
  update norvik.pc_budgets set tokens = b.tokens, refilled_at = b.refilled_at, budget_day = b.budget_day,
         bytes_used = b.bytes_used, dropped_count = b.dropped_count, dropped_bytes = b.dropped_bytes,
         drop_event_id = b.drop_event_id
   where pc_id = p_pc_id;
  return false;
end
$$;

-- The machine id's length is checked before it is hashed.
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
  if p_pc_id is not null and p_machine_id is not null and p_machine_id <> ''
     and pg_catalog.length(p_machine_id) <= 200 then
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
  v_message text := pg_catalog.left(coalesce(p_message, ''), 500);
begin
  if norvik.request_seen(v_pc.id, p_request_id) then
    return;
  end if;
  if not exists (select 1 from norvik.event_types t where t.name = p_event_type and t.source = 'device') then
    raise exception 'INVALID_EVENT_TYPE' using detail = 'This event type is not one a device reports.';
  end if;
  if pg_catalog.jsonb_typeof(v_metadata) <> 'object' then
    raise exception 'INVALID_METADATA' using detail = 'p_metadata must be a JSON object.';
  end if;
  if pg_catalog.octet_length(v_metadata::text) > 2048 then
    raise exception 'INVALID_METADATA' using detail = 'p_metadata is larger than 2 KiB.';
  end if;
  if not norvik.spend_budget(v_pc.id, 64 + pg_catalog.octet_length(v_message) + pg_catalog.octet_length(v_metadata::text)) then
    return;
  end if;
  if not norvik.claim_request(v_pc.id, p_request_id) then
    return;
  end if;
  insert into norvik.policy_events (pc_id, event_type, message, metadata, source)
  values (v_pc.id, p_event_type, v_message, v_metadata, 'device');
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
  -- Over-long texts are cut rather than refused: the window title is the
  -- child's to choose, and a refused row would be lost.
  v_process text := pg_catalog.left(coalesce(nullif(p_process_name, ''), 'unknown'), 260);
  v_title text := pg_catalog.left(coalesce(p_window_title, ''), 1000);
  v_url text := pg_catalog.left(p_url, 2048);
  v_domain text := pg_catalog.left(p_domain, 253);
begin
  if norvik.request_seen(v_pc.id, p_request_id) then
    return;
  end if;
  perform norvik.check_report_instant(p_logged_at, 'logged_at');
  perform norvik.check_report_instant(p_logged_minute, 'logged_minute');
  if not norvik.spend_budget(v_pc.id, 64 + pg_catalog.octet_length(v_process) + pg_catalog.octet_length(v_title)
                                         + coalesce(pg_catalog.octet_length(v_url), 0)
                                         + coalesce(pg_catalog.octet_length(v_domain), 0)) then
    return;
  end if;
  if not norvik.claim_request(v_pc.id, p_request_id) then
    return;
  end if;
  insert into norvik.usage_logs (pc_id, logged_at, logged_minute, process_name, window_title, url, domain)
  values (v_pc.id, p_logged_at, p_logged_minute, v_process, v_title, v_url, v_domain);
end
$$;

-- True when the PC was expected to be in use at p_at: no approved exit just
-- before, and inside an allowed window of that local day's rule (or on a day
-- without windows).
create or replace function norvik.expected_in_use(p_pc norvik.pcs, p_at timestamptz)
returns boolean
language plpgsql
stable
set search_path = ''
as $$
declare
  v_zone text := coalesce(norvik.pc_time_zone(p_pc), 'UTC');
  v_local timestamp := p_at at time zone v_zone;
  v_schedule norvik.schedules;
begin
  if exists (select 1 from norvik.policy_events e
              where e.pc_id = p_pc.id and e.created_at >= p_at - interval '2 minutes'
                and e.event_type = 'EXIT_AUTH_SUCCEEDED' and e.source = 'device') then
    return false;
  end if;
  select * into v_schedule from norvik.schedules s
   where s.pc_id = p_pc.id and s.weekday = pg_catalog.date_part('dow', v_local);
  if v_schedule.id is null or not v_schedule.enabled
     or not exists (select 1 from norvik.schedule_windows w where w.schedule_id = v_schedule.id) then
    return true;
  end if;
  return exists (select 1 from norvik.schedule_windows w
                  where w.schedule_id = v_schedule.id
                    and v_local::time >= w.start_time and v_local::time < w.end_time);
end
$$;

-- Records a device time far from the service's, at most once an hour per PC.
create or replace function norvik.note_device_time(p_pc norvik.pcs, p_device_time timestamptz)
returns void
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_limit interval := pg_catalog.make_interval(mins => norvik.setting('clock_skew_minutes')::integer);
begin
  if p_device_time is null then
    return;
  end if;
  if pg_catalog.isfinite(p_device_time)
     and p_device_time between pg_catalog.now() - v_limit and pg_catalog.now() + v_limit then
    return;
  end if;
  if exists (select 1 from norvik.policy_events e
              where e.pc_id = p_pc.id and e.created_at > pg_catalog.now() - interval '1 hour'
                and e.event_type = 'SERVICE_SAW_CLOCK_SKEW') then
    return;
  end if;
  perform norvik.service_event(p_pc.id, 'SERVICE_SAW_CLOCK_SKEW',
    'The PC''s clock differs from the service''s.',
    pg_catalog.jsonb_build_object(
      'device_time', case when pg_catalog.isfinite(p_device_time) then norvik.iso_utc(p_device_time) else p_device_time::text end,
      'service_time', norvik.iso_utc(pg_catalog.now()),
      'difference_seconds', case when pg_catalog.isfinite(p_device_time)
                                 then pg_catalog.round(pg_catalog.date_part('epoch', p_device_time - pg_catalog.now()))::bigint end));
end
$$;

-- The heartbeat: the service's own record of gaps, and of the device's clock
-- when the device sends it. The old two-argument form goes, so that calls
-- without the device time reach this one.
drop function if exists public.client_heartbeat(uuid, text);

create or replace function public.client_heartbeat(
  p_pc_id uuid,
  p_machine_id text,
  p_device_time timestamptz default null
)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id);
  v_gap interval;
begin
  v_gap := pg_catalog.now() - v_pc.last_seen_at;
  if v_gap > pg_catalog.make_interval(mins => norvik.setting('gap_minutes')::integer)
     and norvik.expected_in_use(v_pc, v_pc.last_seen_at) then
    perform norvik.service_event(v_pc.id, 'SERVICE_SAW_GAP',
      'The service heard nothing from the PC while it was expected in use.',
      pg_catalog.jsonb_build_object('from', norvik.iso_utc(v_pc.last_seen_at),
        'to', norvik.iso_utc(pg_catalog.now()),
        'seconds', pg_catalog.round(pg_catalog.date_part('epoch', v_gap))::bigint));
  end if;
  update norvik.pcs set last_seen_at = pg_catalog.now() where id = v_pc.id;
  perform norvik.note_device_time(v_pc, p_device_time);
end
$$;

-- Who said it: "device" events are the device's word, "service" events the
-- service's own observation.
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
                   'source', e.source,
                   'created_at', norvik.iso_utc(e.created_at)) as row
            from norvik.policy_events e
           where e.pc_id = (norvik.guardian_pc(p_pc_id)).id
           order by e.created_at desc, e.id desc
           limit least(greatest(coalesce(p_limit, 50), 1), 1000)) r
$$;

do $$
declare
  v_pair text[];
  r text;
begin
  foreach v_pair slice 1 in array array[
    ['norvik.setting(text)', ''],
    ['norvik.service_event(uuid, text, text, jsonb)', ''],
    ['norvik.spend_budget(uuid, integer)', ''],
    ['norvik.expected_in_use(norvik.pcs, timestamptz)', ''],
    ['norvik.note_device_time(norvik.pcs, timestamptz)', ''],
    ['public.client_log_policy_event(uuid, text, text, text, jsonb, uuid)', 'anon'],
    ['public.client_insert_usage_log(uuid, text, timestamptz, timestamptz, text, text, text, text, uuid)', 'anon'],
    ['public.client_heartbeat(uuid, text, timestamptz)', 'anon'],
    ['public.guardian_get_policy_events(uuid, integer)', 'authenticated']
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
