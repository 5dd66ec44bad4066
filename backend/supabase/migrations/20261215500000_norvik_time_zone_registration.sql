-- Registration once more, now that codes are shown as "PC-XXXX-XXXX" and
-- accepted with or without the hyphens: one definition, with the PC's time
-- zone, the code form, the POST-only rule and the failed-attempt limit
-- together (the later definition of a function replaces the earlier one
-- whole). The three-argument form is dropped so that a call without the zone
-- reaches this one rather than an older body.

drop function if exists public.register_pc_client(text, text, text);

create or replace function public.register_pc_client(
  p_registration_code text,
  p_pc_name text,
  p_machine_id text,
  p_time_zone text default null
)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_code text := norvik.normalize_registration_code(p_registration_code);
  v_name text := pg_catalog.btrim(coalesce(p_pc_name, ''));
  v_address text := norvik.caller_address();
  v_zone text;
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
  -- A zone the database does not know is left unset (the PC then keeps its
  -- own); the guardian can set it later.
  begin
    v_zone := norvik.checked_time_zone(p_time_zone);
  exception when others then
    v_zone := null;
  end;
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
  -- its rules, history and time zone stay with it.
  select p.id into v_pc_id
    from norvik.pcs p
   where p.guardian_id = v_row.guardian_id and p.machine_id_hash = v_hash
   order by p.registered_at
   limit 1;
  if v_pc_id is null then
    insert into norvik.pcs (guardian_id, name, machine_id_hash, time_zone)
    values (v_row.guardian_id, v_name, v_hash, v_zone)
    returning id into v_pc_id;
    insert into norvik.pc_controls (pc_id) values (v_pc_id);
  else
    update norvik.pcs
       set name = v_name, registered_at = pg_catalog.now(), time_zone = coalesce(time_zone, v_zone)
     where id = v_pc_id;
  end if;

  update norvik.registration_codes
     set used_at = pg_catalog.now(), pc_id = v_pc_id
   where code = v_code;

  return pg_catalog.jsonb_build_object('success', true, 'pc_id', v_pc_id,
    'guardian_id', v_row.guardian_id, 'message', 'REGISTERED');
end
$$;

-- A device procedure (anon only), as before; Supabase's default grants are
-- taken back first.
do $$
declare
  f text := 'public.register_pc_client(text, text, text, text)';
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
