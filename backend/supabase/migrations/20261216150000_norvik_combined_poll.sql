-- One call for the client's 10-second poll: the control state together with
-- the state of the PC's latest time request, and the device's clock noted.
-- get_client_control_state and client_get_time_request stay for older
-- clients. The control state is built in one place, norvik.control_state, so
-- that later fields reach both the old and the new poll.

create or replace function norvik.control_state(p_pc norvik.pcs)
returns jsonb
language sql
stable
set search_path = ''
as $$
  select norvik.pc_json(p_pc)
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
    'pc', norvik.control_state(v_pc),
    'syncedAt', norvik.iso_utc(pg_catalog.now()));
end
$$;

create or replace function public.client_poll(
  p_pc_id uuid,
  p_machine_id text,
  p_device_time timestamptz default null
)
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
  perform norvik.note_device_time(v_pc, p_device_time);
  return pg_catalog.jsonb_build_object(
    'success', true,
    'pc', norvik.control_state(v_pc),
    'request', norvik.time_request_json(v_request),
    'syncedAt', norvik.iso_utc(pg_catalog.now()));
end
$$;

revoke all on function norvik.control_state(norvik.pcs) from public;

do $$
declare
  f text;
  r text;
begin
  foreach f in array array[
    'public.get_client_control_state(uuid, text)',
    'public.client_poll(uuid, text, timestamptz)'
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
