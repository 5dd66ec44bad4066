-- A push to the PC when the guardian changes what its poll answers, so that the
-- client can poll rarely while its socket is up. The push carries nothing: it
-- only tells the PC to poll now, so a forged or lost one decides nothing.
--
-- Devices hold the publishable key and no user, so the channel is a public one
-- whose name is a random per-PC secret ('device:' and 256 random bits in hex).
-- Only the service reads the table; the PC learns its topic from its own state
-- answer (get_client_state's "pushTopic"), and a new registration or a release
-- of the PC makes a new one.
--
-- The poll can also stand for the heartbeat (p_heartbeat), so a client on the
-- push makes one call a minute where it made two. client_heartbeat stays for
-- older clients.

create table norvik.pc_push_topics (
  pc_id uuid primary key references norvik.pcs (id) on delete cascade,
  token text not null unique check (token ~ '^[0-9a-f]{64}$'),
  created_at timestamptz not null default now()
);
alter table norvik.pc_push_topics enable row level security;
revoke all on norvik.pc_push_topics from public;
do $$
declare r text;
begin
  foreach r in array array['anon', 'authenticated', 'service_role'] loop
    if exists (select 1 from pg_roles where rolname = r) then
      execute format('revoke all on norvik.pc_push_topics from %I', r);
    end if;
  end loop;
end $$;

-- True where the platform's broadcast from the database exists. A service
-- without it hands out no topic and pushes nothing: the clients keep polling.
create function norvik.push_available()
returns boolean
language plpgsql
stable
set search_path = ''
as $$
begin
  return pg_catalog.to_regprocedure('realtime.send(jsonb,text,text,boolean)') is not null;
end
$$;

-- The PC's topic, made on first use.
create function norvik.push_topic(p_pc_id uuid)
returns text
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_token text;
begin
  if not norvik.push_available() then
    return null;
  end if;
  select t.token into v_token from norvik.pc_push_topics t where t.pc_id = p_pc_id;
  if v_token is null then
    insert into norvik.pc_push_topics (pc_id, token)
    values (p_pc_id, pg_catalog.encode(extensions.gen_random_bytes(32), 'hex'))
    on conflict (pc_id) do nothing;
    select t.token into v_token from norvik.pc_push_topics t where t.pc_id = p_pc_id;
  end if;
  return 'device:' || v_token;
end
$$;

-- Tells the PC to poll. Never fails the write that caused it: a push that
-- cannot be sent is logged, and the PC's fallback poll brings the change.
create function norvik.push_changed(p_pc_id uuid)
returns void
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_token text;
begin
  if p_pc_id is null or not norvik.push_available() then
    return;
  end if;
  select t.token into v_token from norvik.pc_push_topics t where t.pc_id = p_pc_id;
  -- No topic handed out yet: no client listens.
  if v_token is null then
    return;
  end if;
  begin
    execute 'select realtime.send($1, $2, $3, false)' using '{}'::jsonb, 'changed', 'device:' || v_token;
  exception when others then
    raise log 'norvik: the push to PC % failed: %', p_pc_id, sqlerrm;
  end;
end
$$;

create function norvik.push_on_change()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_row jsonb := pg_catalog.to_jsonb(case when tg_op = 'DELETE' then old else new end);
begin
  perform norvik.push_changed((case when tg_table_name = 'pcs' then v_row ->> 'id' else v_row ->> 'pc_id' end)::uuid);
  return null;
end
$$;

create trigger pc_controls_push after update on norvik.pc_controls
  for each row
  when (old.forced_lock is distinct from new.forced_lock or old.forced_lock_until is distinct from new.forced_lock_until)
  execute function norvik.push_on_change();

create trigger time_requests_push after update on norvik.time_requests
  for each row
  when (old.status is distinct from new.status or old.granted_minutes is distinct from new.granted_minutes)
  execute function norvik.push_on_change();

create trigger bonus_times_push after insert or update or delete on norvik.bonus_times
  for each row execute function norvik.push_on_change();

-- What the poll answers of the PC itself; the heartbeat's last_seen_at is not.
create trigger pcs_push after update on norvik.pcs
  for each row
  when (old.name is distinct from new.name or old.time_zone is distinct from new.time_zone
        or old.proposed_time_zone is distinct from new.proposed_time_zone)
  execute function norvik.push_on_change();

-- A new registration or a release ends the old topic: whoever learnt it
-- before hears nothing more, and the next state answer hands out a new one.
create function norvik.rotate_push_topic()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  delete from norvik.pc_push_topics t where t.pc_id = new.id;
  return null;
end
$$;

create trigger pcs_push_topic_rotate after update on norvik.pcs
  for each row
  when (old.machine_id_hash is distinct from new.machine_id_hash
        or old.registered_at is distinct from new.registered_at
        or old.hardware_released_at is distinct from new.hardware_released_at)
  execute function norvik.rotate_push_topic();

-- --- the heartbeat, shared by client_heartbeat and the poll ----------------------
create function norvik.note_heartbeat(p_pc norvik.pcs, p_device_time timestamptz)
returns void
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_gap interval := pg_catalog.now() - p_pc.last_seen_at;
begin
  if v_gap > pg_catalog.make_interval(mins => norvik.setting('gap_minutes')::integer)
     and norvik.expected_in_use(p_pc, p_pc.last_seen_at) then
    perform norvik.service_event(p_pc.id, 'SERVICE_SAW_GAP',
      'The service heard nothing from the PC while it was expected in use.',
      pg_catalog.jsonb_build_object('from', norvik.iso_utc(p_pc.last_seen_at),
        'to', norvik.iso_utc(pg_catalog.now()),
        'seconds', pg_catalog.round(pg_catalog.date_part('epoch', v_gap))::bigint));
  end if;
  update norvik.pcs set last_seen_at = pg_catalog.now() where id = p_pc.id;
  perform norvik.note_device_time(p_pc, p_device_time);
end
$$;

create or replace function public.client_heartbeat(p_pc_id uuid, p_machine_id text, p_device_time timestamp with time zone default null, p_hardware_id text default null)
returns void
language plpgsql
security definer
set search_path = ''
as $$
begin
  perform norvik.note_heartbeat(norvik.authorize_device(p_pc_id, p_machine_id, p_hardware_id), p_device_time);
end
$$;

-- One form only, so that the REST interface never sees two.
drop function public.client_poll(uuid, text, timestamp with time zone, text);
create function public.client_poll(p_pc_id uuid, p_machine_id text, p_device_time timestamp with time zone default null,
  p_hardware_id text default null, p_heartbeat boolean default false)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id, p_hardware_id);
  v_request norvik.time_requests;
begin
  select * into v_request from norvik.time_requests r
   where r.pc_id = v_pc.id order by r.created_at desc, r.id limit 1;
  if p_heartbeat then
    perform norvik.note_heartbeat(v_pc, p_device_time);
  else
    perform norvik.note_device_time(v_pc, p_device_time);
  end if;
  return pg_catalog.jsonb_build_object(
    'success', true,
    'pc', norvik.control_state(v_pc),
    'request', norvik.time_request_json(v_request),
    'syncedAt', norvik.iso_utc(pg_catalog.now()));
end
$$;

-- The state as before, with the PC's topic (null where there is no push).
create or replace function public.get_client_state(p_pc_id uuid, p_machine_id text, p_target_date date, p_hardware_id text default null)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_state jsonb := norvik.client_state_base(p_pc_id, p_machine_id, p_target_date, p_hardware_id);
  v_date date := (v_state #>> '{usageDaily,usage_date}')::date;
begin
  return v_state || pg_catalog.jsonb_build_object(
    'programGroups', norvik.program_groups_json(p_pc_id, false),
    'programUsage', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
               'group_id', u.group_id,
               'usage_date', pg_catalog.to_char(u.usage_date, 'YYYY-MM-DD'),
               'used_seconds', u.used_seconds) order by u.group_id)
        from norvik.program_group_usage u
       where u.pc_id = p_pc_id and u.usage_date = v_date), '[]'::jsonb),
    'pushTopic', norvik.push_topic(p_pc_id));
end
$$;

revoke all on function norvik.push_available(), norvik.push_topic(uuid), norvik.push_changed(uuid),
  norvik.push_on_change(), norvik.rotate_push_topic(), norvik.note_heartbeat(norvik.pcs, timestamptz)
  from public;

do $$
declare
  f text := 'public.client_poll(uuid, text, timestamp with time zone, text, boolean)';
  r text;
begin
  execute format('revoke all on function %s from public', f);
  foreach r in array array['anon', 'authenticated', 'service_role'] loop
    if exists (select 1 from pg_roles where rolname = r) then
      execute format('revoke all on function %s from %I', f, r);
    end if;
  end loop;
  execute format('grant execute on function %s to anon', f);
end $$;
