-- The device calls' helpers in PL/pgSQL, with the same bodies.
--
-- A helper written in SQL with its own search path is never inlined, and a
-- SQL helper called from another one is parsed and planned again on every
-- call: the PC's zone (three tables) was planned afresh on each poll, about
-- half of the poll's database time. PL/pgSQL keeps each statement's plan for
-- the life of the connection, and PostgREST's connections live long. Names,
-- arguments, results, volatility and the empty search path stay as they were.

create or replace function norvik.iso_utc(p_at timestamptz)
returns text language plpgsql immutable set search_path = '' as $$
begin
  return pg_catalog.to_char(p_at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
end
$$;

create or replace function norvik.machine_id_hash(p_machine_id text)
returns bytea language plpgsql immutable set search_path = '' as $$
begin
  return pg_catalog.sha256(pg_catalog.convert_to(p_machine_id, 'UTF8'));
end
$$;

create or replace function norvik.report_window_days()
returns integer language plpgsql immutable set search_path = '' as $$
begin
  return 7;
end
$$;

create or replace function norvik.setting(p_name text)
returns numeric language plpgsql stable set search_path = '' as $$
begin
  return (select s.value from norvik.settings s where s.name = p_name);
end
$$;

create or replace function norvik.request_seen(p_pc_id uuid, p_request_id uuid)
returns boolean language plpgsql stable set search_path = '' as $$
begin
  return p_request_id is not null and exists (
    select 1 from norvik.device_requests r where r.pc_id = p_pc_id and r.request_id = p_request_id);
end
$$;

create or replace function norvik.family_time_zone(p_family_id uuid)
returns text language plpgsql stable set search_path = '' as $$
begin
  return (
    select g.time_zone
      from norvik.family_members m
      join norvik.guardians g on g.user_id = m.guardian_id
      join norvik.families f on f.id = m.family_id
     where m.family_id = p_family_id and g.time_zone is not null
     order by (m.guardian_id = f.created_by) desc nulls last, m.joined_at
     limit 1);
end
$$;

create or replace function norvik.pc_time_zone(p_pc norvik.pcs)
returns text language plpgsql stable set search_path = '' as $$
begin
  return coalesce(p_pc.time_zone, norvik.family_time_zone(p_pc.family_id));
end
$$;

create or replace function norvik.lock_json(p_pc_id uuid)
returns jsonb language plpgsql stable set search_path = '' as $$
begin
  return (
    select pg_catalog.jsonb_build_object(
      'forced_lock', coalesce(c.forced_lock and (c.forced_lock_until is null or c.forced_lock_until > pg_catalog.now()), false),
      'forced_lock_until', case when c.forced_lock and c.forced_lock_until > pg_catalog.now()
                                then norvik.iso_utc(c.forced_lock_until) end)
      from (select 1) one
      left join norvik.pc_controls c on c.pc_id = p_pc_id);
end
$$;

create or replace function norvik.pc_json_before_lock_end(p_pc norvik.pcs)
returns jsonb language plpgsql stable set search_path = '' as $$
begin
  return pg_catalog.jsonb_build_object(
    'id', p_pc.id,
    'name', p_pc.name,
    'forced_lock', coalesce((select c.forced_lock from norvik.pc_controls c where c.pc_id = p_pc.id), false),
    'time_zone', norvik.pc_time_zone(p_pc),
    'time_zone_confirmed', p_pc.time_zone is not null,
    'proposed_time_zone', p_pc.proposed_time_zone,
    'registered_at', norvik.iso_utc(p_pc.registered_at),
    'last_seen_at', norvik.iso_utc(p_pc.last_seen_at));
end
$$;

create or replace function norvik.pc_json(p_pc norvik.pcs)
returns jsonb language plpgsql stable set search_path = '' as $$
begin
  return norvik.pc_json_before_lock_end(p_pc) || norvik.lock_json(p_pc.id);
end
$$;

create or replace function norvik.control_state(p_pc norvik.pcs)
returns jsonb language plpgsql stable set search_path = '' as $$
begin
  return norvik.pc_json(p_pc);
end
$$;

create or replace function norvik.time_request_json(p_request norvik.time_requests)
returns jsonb language plpgsql immutable set search_path = '' as $$
begin
  if p_request.id is null then
    return null;
  end if;
  return pg_catalog.jsonb_build_object(
    'id', p_request.id,
    'pc_id', p_request.pc_id,
    'request_date', pg_catalog.to_char(p_request.request_date, 'YYYY-MM-DD'),
    'requested_minutes', p_request.requested_minutes,
    'message', p_request.message,
    'status', p_request.status,
    'granted_minutes', p_request.granted_minutes,
    'created_at', norvik.iso_utc(p_request.created_at),
    'answered_at', norvik.iso_utc(p_request.answered_at));
end
$$;

create or replace function norvik.service_event(p_pc_id uuid, p_type text, p_message text, p_metadata jsonb)
returns bigint language plpgsql set search_path = '' as $$
declare
  v_id bigint;
begin
  insert into norvik.policy_events (pc_id, event_type, message, metadata, source)
  values (p_pc_id, p_type, p_message, p_metadata, 'service')
  returning id into v_id;
  return v_id;
end
$$;
