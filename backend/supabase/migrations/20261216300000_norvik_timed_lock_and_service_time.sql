-- A guardian's lock may carry an end: "lock for an hour" or "until 17:00".
-- The end travels in the PC's control record as `forced_lock_until`; a new
-- client ends the lock by itself at that instant, and `forced_lock` itself
-- reads false once the end has passed, so a client that knows nothing of the
-- end unlocks at its next poll. The console also reads the service's time, so
-- what it shows as "now" for a PC is not the guardian's phone clock.

alter table norvik.pc_controls add column if not exists forced_lock_until timestamptz;

create or replace function norvik.pc_json(p_pc norvik.pcs)
returns jsonb
language sql
stable
set search_path = ''
as $$
  with c as (
    select c.forced_lock, c.forced_lock_until from norvik.pc_controls c where c.pc_id = p_pc.id
  )
  select pg_catalog.jsonb_build_object(
    'id', p_pc.id,
    'name', p_pc.name,
    'forced_lock', coalesce((select c.forced_lock and (c.forced_lock_until is null or c.forced_lock_until > pg_catalog.now())
                               from c), false),
    'forced_lock_until', (select case when c.forced_lock and c.forced_lock_until > pg_catalog.now()
                                      then norvik.iso_utc(c.forced_lock_until) end from c),
    'time_zone', p_pc.time_zone,
    'registered_at', norvik.iso_utc(p_pc.registered_at),
    'last_seen_at', norvik.iso_utc(p_pc.last_seen_at)
  )
$$;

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
