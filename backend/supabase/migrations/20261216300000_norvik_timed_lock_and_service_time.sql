-- A guardian's lock may carry an end: "lock for an hour" or "until 17:00".
-- The end travels in the PC's control record as `forced_lock_until`; a new
-- client ends the lock by itself at that instant, and `forced_lock` itself
-- reads false once the end has passed, so a client that knows nothing of the
-- end unlocks at its next poll. The console also reads the service's time, so
-- what it shows as "now" for a PC is not the guardian's phone clock.
--
-- Redefined here: norvik.pc_json (wrapped, see below) and
-- public.guardian_set_forced_lock (switching clears the end). New:
-- norvik.lock_json, public.guardian_set_forced_lock_until,
-- public.guardian_service_time.

alter table norvik.pc_controls add column if not exists forced_lock_until timestamptz;

-- The lock as every reader sees it: `forced_lock` already false once the end
-- has passed, and the end while it is ahead.
create or replace function norvik.lock_json(p_pc_id uuid)
returns jsonb
language sql
stable
set search_path = ''
as $$
  select pg_catalog.jsonb_build_object(
    'forced_lock', coalesce(c.forced_lock and (c.forced_lock_until is null or c.forced_lock_until > pg_catalog.now()), false),
    'forced_lock_until', case when c.forced_lock and c.forced_lock_until > pg_catalog.now()
                              then norvik.iso_utc(c.forced_lock_until) end)
    from (select 1) one
    left join norvik.pc_controls c on c.pc_id = p_pc_id
$$;

-- Every PC record the service hands out (full state, control poll, the
-- guardian's list and answers) is built by norvik.pc_json. It is wrapped here
-- rather than written out again, so that whatever members the definition
-- before this one carries stay, and the lock's two members are laid over them.
alter function norvik.pc_json(norvik.pcs) rename to pc_json_before_lock_end;

create function norvik.pc_json(p_pc norvik.pcs)
returns jsonb
language sql
stable
set search_path = ''
as $$
  select norvik.pc_json_before_lock_end(p_pc) || norvik.lock_json(p_pc.id)
$$;

revoke all on function norvik.lock_json(uuid) from public;
revoke all on function norvik.pc_json(norvik.pcs) from public;
revoke all on function norvik.pc_json_before_lock_end(norvik.pcs) from public;

-- The lock without an end: switching it on or off drops any end set before.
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
  insert into norvik.pc_controls as c (pc_id, forced_lock, forced_lock_until)
  values (v_pc.id, p_forced_lock, null)
  on conflict (pc_id) do update
    set forced_lock = excluded.forced_lock, forced_lock_until = null, updated_at = pg_catalog.now();
  return norvik.pc_json(v_pc);
end
$$;

-- The lock until an instant, which must lie ahead and within two days.
create or replace function public.guardian_set_forced_lock_until(p_pc_id uuid, p_until timestamptz)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.guardian_pc(p_pc_id);
begin
  if p_until is null or p_until <= pg_catalog.now() or p_until > pg_catalog.now() + interval '2 days' then
    raise exception 'INVALID_LOCK_END' using detail = 'p_until must lie in the next two days.';
  end if;
  insert into norvik.pc_controls as c (pc_id, forced_lock, forced_lock_until)
  values (v_pc.id, true, p_until)
  on conflict (pc_id) do update
    set forced_lock = true, forced_lock_until = excluded.forced_lock_until, updated_at = pg_catalog.now();
  return norvik.pc_json(v_pc);
end
$$;

create or replace function public.guardian_service_time()
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select case when norvik.current_guardian() is null then null
              else pg_catalog.jsonb_build_object('now', norvik.iso_utc(pg_catalog.now())) end
$$;

do $$
declare
  f text;
  r text;
begin
  foreach f in array array[
    'public.guardian_set_forced_lock_until(uuid, timestamptz)',
    'public.guardian_service_time()'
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
