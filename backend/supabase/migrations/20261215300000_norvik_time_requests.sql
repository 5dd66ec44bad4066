-- Time requests: the child asks for more minutes from the PC, the guardian
-- grants (as bonus minutes for that day) or declines in the web console.
-- Also the console's one-call overview of the PCs, and registration codes in
-- the "PC-XXXX-XXXX" form that the PC's setup screen shows as its example.

create table norvik.time_requests (
  id uuid primary key,
  pc_id uuid not null references norvik.pcs (id) on delete cascade,
  -- The PC's own date when it asked: a grant is bonus time for that day.
  request_date date not null,
  requested_minutes integer not null check (requested_minutes in (15, 30, 60)),
  message text not null default '' check (length(message) <= 200),
  status text not null default 'pending' check (status in ('pending', 'granted', 'declined')),
  granted_minutes integer check (granted_minutes is null or granted_minutes between 1 and 1440),
  created_at timestamptz not null default now(),
  answered_at timestamptz,
  check ((status = 'granted') = (granted_minutes is not null)),
  check ((status = 'pending') = (answered_at is null))
);
-- One open request per PC: a second one while the first waits is refused.
create unique index time_requests_one_open_idx on norvik.time_requests (pc_id) where status = 'pending';
create index time_requests_pc_time_idx on norvik.time_requests (pc_id, created_at desc);

alter table norvik.time_requests enable row level security;
revoke all on norvik.time_requests from public;
do $$
declare r text;
begin
  foreach r in array array['anon', 'authenticated'] loop
    if exists (select 1 from pg_roles where rolname = r) then
      execute format('revoke all on norvik.time_requests from %I', r);
    end if;
  end loop;
end $$;

create or replace function norvik.time_request_json(p_request norvik.time_requests)
returns jsonb
language sql
immutable
set search_path = ''
as $$
  select case when p_request.id is null then null else pg_catalog.jsonb_build_object(
    'id', p_request.id,
    'pc_id', p_request.pc_id,
    'request_date', pg_catalog.to_char(p_request.request_date, 'YYYY-MM-DD'),
    'requested_minutes', p_request.requested_minutes,
    'message', p_request.message,
    'status', p_request.status,
    'granted_minutes', p_request.granted_minutes,
    'created_at', norvik.iso_utc(p_request.created_at),
    'answered_at', norvik.iso_utc(p_request.answered_at)) end
$$;

-- The child's request. The id is made by the PC, so a request sent again from
-- its offline queue is recognised instead of counted twice. Refusals are
-- answers, not errors: an error would keep the request in the queue for good.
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
begin
  if p_request_id is null or p_request_date is null then
    raise exception 'INVALID_TIME_REQUEST' using detail = 'p_request_id and p_request_date are required.';
  end if;
  if p_minutes is null or p_minutes not in (15, 30, 60) then
    raise exception 'INVALID_MINUTES' using detail = 'p_minutes must be 15, 30 or 60.';
  end if;
  -- The PC's date may differ from the service's by a time zone, not by more.
  if p_request_date not between (pg_catalog.now() at time zone 'UTC')::date - 1
                            and (pg_catalog.now() at time zone 'UTC')::date + 1 then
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

-- The PC's latest request and its answer (or null). Volatile, so it is only
-- reachable by POST, like the other device reads.
create or replace function public.client_get_time_request(p_pc_id uuid, p_machine_id text)
returns jsonb
language plpgsql
volatile
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id);
  v_request norvik.time_requests;
begin
  select * into v_request from norvik.time_requests r
   where r.pc_id = v_pc.id order by r.created_at desc, r.id limit 1;
  return pg_catalog.jsonb_build_object('success', true, 'request', norvik.time_request_json(v_request));
end
$$;

create or replace function public.guardian_list_time_requests(p_pc_id uuid, p_limit integer default 20)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select coalesce(pg_catalog.jsonb_agg(norvik.time_request_json(r) order by r.created_at desc, r.id), '[]'::jsonb)
    from (select * from norvik.time_requests t
           where t.pc_id = (norvik.guardian_pc(p_pc_id)).id
           order by t.created_at desc, t.id
           limit least(greatest(coalesce(p_limit, 20), 1), 200)) r
$$;

-- Grants (bonus minutes for the request's day, the asked amount unless the
-- guardian names another) or declines an open request of one of the
-- guardian's own PCs.
create or replace function public.guardian_answer_time_request(
  p_request_id uuid,
  p_grant boolean,
  p_minutes integer default null
)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_guardian uuid := norvik.current_guardian();
  v_request norvik.time_requests;
  v_minutes integer;
begin
  if p_grant is null then
    raise exception 'INVALID_ANSWER' using detail = 'p_grant must be true or false.';
  end if;
  select r.* into v_request
    from norvik.time_requests r
    join norvik.pcs p on p.id = r.pc_id
   where r.id = p_request_id and p.guardian_id = v_guardian
     for update of r;
  if v_request.id is null then
    raise exception 'TIME_REQUEST_NOT_FOUND' using detail = 'No such request on a PC of the signed-in guardian.';
  end if;
  if v_request.status <> 'pending' then
    raise exception 'TIME_REQUEST_ANSWERED' using detail = 'This request has already been answered.';
  end if;
  if p_grant then
    v_minutes := coalesce(p_minutes, v_request.requested_minutes);
    if v_minutes < 1 or v_minutes > 1440 then
      raise exception 'INVALID_BONUS_MINUTES' using detail = 'p_minutes must be 1 to 1440.';
    end if;
    insert into norvik.bonus_times (pc_id, bonus_date, bonus_minutes)
    values (v_request.pc_id, v_request.request_date, v_minutes);
    update norvik.time_requests
       set status = 'granted', granted_minutes = v_minutes, answered_at = pg_catalog.now()
     where id = v_request.id returning * into v_request;
  else
    update norvik.time_requests
       set status = 'declined', answered_at = pg_catalog.now()
     where id = v_request.id returning * into v_request;
  end if;
  return norvik.time_request_json(v_request);
end
$$;

-- Everything the console's PC list shows, for all of the guardian's PCs in
-- one call: today's usage against today's limit (the rule of the date's
-- weekday plus that date's bonus minutes), the lock and the open request.
create or replace function public.guardian_pcs_overview(p_date date default null)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  with d as (
    select coalesce(p_date, (pg_catalog.now() at time zone 'UTC')::date) as day
  )
  select coalesce(pg_catalog.jsonb_agg(norvik.pc_json(p) || pg_catalog.jsonb_build_object(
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
    from norvik.pcs p, d
   where p.guardian_id = norvik.current_guardian()
$$;

-- Bonus minutes per day over a range, for the console's usage chart.
create or replace function public.guardian_list_bonus_times(p_pc_id uuid, p_from date, p_to date)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select coalesce(pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
           'bonus_date', pg_catalog.to_char(b.bonus_date, 'YYYY-MM-DD'),
           'bonus_minutes', b.bonus_minutes) order by b.bonus_date, b.created_at, b.id), '[]'::jsonb)
    from norvik.bonus_times b
   where b.pc_id = (norvik.guardian_pc(p_pc_id)).id
     and b.bonus_date between p_from and p_to
$$;

-- Registration codes. Stored as their eight characters; the guardian sees
-- them as "PC-XXXX-XXXX", and the PC may send either form.
create or replace function norvik.display_registration_code(p_code text)
returns text
language sql
immutable
set search_path = ''
as $$
  select 'PC-' || pg_catalog.substr(p_code, 1, 4) || '-' || pg_catalog.substr(p_code, 5)
$$;

create or replace function norvik.normalize_registration_code(p_code text)
returns text
language sql
immutable
set search_path = ''
as $$
  select case when pg_catalog.length(c) = 10 and pg_catalog.left(c, 2) = 'PC' then pg_catalog.substr(c, 3) else c end
    from (select pg_catalog.regexp_replace(pg_catalog.upper(coalesce(p_code, '')), '[\s-]', '', 'g') as c) x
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
  return pg_catalog.jsonb_build_object('code', norvik.display_registration_code(v_code),
    'expires_at', norvik.iso_utc(v_expires));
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
  v_code text := norvik.normalize_registration_code(p_registration_code);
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

-- Checklist order: the console moves an item up or down by giving the PC's
-- items new positions in the order listed.
create or replace function public.guardian_reorder_checklist(p_pc_id uuid, p_item_ids uuid[])
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.guardian_pc(p_pc_id);
  v_index integer;
begin
  if p_item_ids is null then
    raise exception 'INVALID_ORDER' using detail = 'p_item_ids is required.';
  end if;
  for v_index in 1 .. coalesce(pg_catalog.array_length(p_item_ids, 1), 0) loop
    update norvik.checklist_items i set sort_order = v_index
     where i.id = p_item_ids[v_index] and i.pc_id = v_pc.id;
    if not found then
      raise exception 'CHECKLIST_ITEM_NOT_FOUND' using detail = 'An item is not on this PC.';
    end if;
  end loop;
end
$$;

create or replace function public.guardian_rename_checklist_item(p_item_id uuid, p_title text)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_title text := pg_catalog.btrim(coalesce(p_title, ''));
begin
  if v_title = '' or pg_catalog.length(v_title) > 200 then
    raise exception 'INVALID_TITLE' using detail = 'The title must be 1 to 200 characters.';
  end if;
  update norvik.checklist_items i
     set title = v_title
   where i.id = p_item_id and i.active
     and i.pc_id in (select p.id from norvik.pcs p where p.guardian_id = norvik.current_guardian());
  if not found then
    raise exception 'CHECKLIST_ITEM_NOT_FOUND' using detail = 'No such item on a PC of the signed-in guardian.';
  end if;
end
$$;

revoke all on function norvik.time_request_json(norvik.time_requests) from public;
revoke all on function norvik.display_registration_code(text) from public;
revoke all on function norvik.normalize_registration_code(text) from public;

-- As for the other procedures: Supabase's default grants are taken back
-- before each role gets its own.
do $$
declare
  v_pair text[];
  r text;
begin
  foreach v_pair slice 1 in array array[
    ['public.client_request_time(uuid, text, uuid, date, integer, text)', 'anon'],
    ['public.client_get_time_request(uuid, text)', 'anon'],
    ['public.register_pc_client(text, text, text)', 'anon'],
    ['public.guardian_list_time_requests(uuid, integer)', 'authenticated'],
    ['public.guardian_answer_time_request(uuid, boolean, integer)', 'authenticated'],
    ['public.guardian_pcs_overview(date)', 'authenticated'],
    ['public.guardian_list_bonus_times(uuid, date, date)', 'authenticated'],
    ['public.guardian_create_registration_code()', 'authenticated'],
    ['public.guardian_reorder_checklist(uuid, uuid[])', 'authenticated'],
    ['public.guardian_rename_checklist_item(uuid, text)', 'authenticated']
  ] loop
    execute format('revoke all on function %s from public', v_pair[1]);
    foreach r in array array['anon', 'authenticated', 'service_role'] loop
      if exists (select 1 from pg_roles where rolname = r) then
        execute format('revoke all on function %s from %I', v_pair[1], r);
      end if;
    end loop;
    execute format('grant execute on function %s to %I', v_pair[1], v_pair[2]);
  end loop;
end $$;
