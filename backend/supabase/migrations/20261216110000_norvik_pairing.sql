-- Pairing that nobody can jam or guess.
--
-- Codes carry 60 random bits and are shown as "PC-XXXX-XXXX-XXXX"; codes of
-- the earlier eight-character form stay valid until they expire. Failed
-- attempts are limited per caller address (per /64 network for IPv6, which a
-- single subscriber usually holds whole), counted while that address's lock
-- is held so that parallel attempts cannot slip past the count. There is no
-- limit across all addresses: it would let anyone stop every guardian's
-- pairing; an unusual overall rate is written to the database log instead.

-- 12 symbols of 32 (5 bits each): 60 bits. Each random byte maps to one
-- symbol without bias (256 is a multiple of 32).
create or replace function norvik.new_registration_code()
returns text
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_alphabet constant text := '23456789ABCDEFGHJKLMNPQRSTUVWXYZ';
  v_bytes bytea := extensions.gen_random_bytes(12);
  v_code text := '';
  v_index int;
begin
  for v_index in 0 .. 11 loop
    v_code := v_code || pg_catalog.substr(v_alphabet, (pg_catalog.get_byte(v_bytes, v_index) % 32) + 1, 1);
  end loop;
  return v_code;
end
$$;

create or replace function norvik.display_registration_code(p_code text)
returns text
language sql
immutable
set search_path = ''
as $$
  select 'PC-' || pg_catalog.substr(p_code, 1, 4) || '-' || pg_catalog.substr(p_code, 5, 4)
         || case when pg_catalog.length(p_code) > 8 then '-' || pg_catalog.substr(p_code, 9) else '' end
$$;

-- Either form, with or without "PC" and hyphens or spaces.
create or replace function norvik.normalize_registration_code(p_code text)
returns text
language sql
immutable
set search_path = ''
as $$
  select case when pg_catalog.length(c) in (10, 14) and pg_catalog.left(c, 2) = 'PC' then pg_catalog.substr(c, 3) else c end
    from (select pg_catalog.regexp_replace(pg_catalog.upper(coalesce(p_code, '')), '[\s-]', '', 'g') as c) x
$$;

-- The unit the attempt limit counts: the address, or its /64 for IPv6.
create or replace function norvik.address_key(p_address text)
returns text
language plpgsql
immutable
set search_path = ''
as $$
declare
  v_inet inet;
begin
  if coalesce(p_address, '') = '' then
    return 'unknown';
  end if;
  begin
    v_inet := p_address::inet;
  exception when others then
    return pg_catalog.left(p_address, 64);
  end;
  if pg_catalog.family(v_inet) = 6 and pg_catalog.host(v_inet) !~ '^::ffff:[0-9.]+$' then
    return pg_catalog.network(pg_catalog.set_masklen(v_inet, 64))::text;
  end if;
  return pg_catalog.host(v_inet);
end
$$;

-- Takes the address's lock for the rest of the transaction and says whether
-- it has used up its failures (10 within 15 minutes).
create or replace function norvik.registration_refused(p_address text)
returns boolean
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_count integer;
begin
  perform pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtextextended('norvik.registration/' || p_address, 0));
  select pg_catalog.count(*) into v_count
    from norvik.registration_failures f
   where f.address = p_address and f.failed_at > pg_catalog.now() - interval '15 minutes';
  return v_count >= 10;
end
$$;

create or replace function norvik.registration_failed(p_address text, p_message text)
returns jsonb
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_id bigint;
begin
  insert into norvik.registration_failures (address) values (p_address) returning id into v_id;
  -- Every hundredth failure looks at the overall rate; a flood is an alert
  -- for the operator, never a refusal of other callers.
  if v_id % 100 = 0 and (select pg_catalog.count(*) from norvik.registration_failures f
                          where f.failed_at > pg_catalog.now() - interval '15 minutes') >= 300 then
    raise log 'norvik: unusual rate of failed registrations: at least 300 within 15 minutes (latest from %)', p_address;
  end if;
  return pg_catalog.jsonb_build_object('success', false, 'pc_id', null, 'guardian_id', null, 'message', p_message);
end
$$;

-- The whole registration: POST only; the machine id's length is checked
-- before it is hashed; the address's lock and limit; the PC's zone kept as a
-- proposal for the guardian.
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
  v_code text;
  v_name text := pg_catalog.btrim(coalesce(p_pc_name, ''));
  v_address text := norvik.address_key(norvik.caller_address());
  v_zone text;
  v_hash bytea;
  v_row norvik.registration_codes;
  v_pc_id uuid;
begin
  perform norvik.require_post();
  if coalesce(p_machine_id, '') = '' or pg_catalog.length(p_machine_id) > 200 then
    return pg_catalog.jsonb_build_object('success', false, 'pc_id', null, 'guardian_id', null,
      'message', '기기 식별값이 올바르지 않습니다.');
  end if;
  if pg_catalog.length(p_registration_code) > 64 then
    return pg_catalog.jsonb_build_object('success', false, 'pc_id', null, 'guardian_id', null,
      'message', 'INVALID_CODE');
  end if;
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
  -- Only a proposal: the guardian confirms or changes it. A name the
  -- database does not know is no proposal at all.
  begin
    v_zone := norvik.checked_time_zone(p_time_zone);
  exception when others then
    v_zone := null;
  end;
  v_code := norvik.normalize_registration_code(p_registration_code);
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
  -- its rules, history and confirmed zone stay with it.
  select p.id into v_pc_id
    from norvik.pcs p
   where p.guardian_id = v_row.guardian_id and p.machine_id_hash = v_hash
   order by p.registered_at
   limit 1;
  if v_pc_id is null then
    insert into norvik.pcs (guardian_id, name, machine_id_hash, proposed_time_zone)
    values (v_row.guardian_id, v_name, v_hash, v_zone)
    returning id into v_pc_id;
    insert into norvik.pc_controls (pc_id) values (v_pc_id);
  else
    update norvik.pcs
       set name = v_name, registered_at = pg_catalog.now(), proposed_time_zone = v_zone
     where id = v_pc_id;
  end if;

  update norvik.registration_codes
     set used_at = pg_catalog.now(), pc_id = v_pc_id
   where code = v_code;

  return pg_catalog.jsonb_build_object('success', true, 'pc_id', v_pc_id,
    'guardian_id', v_row.guardian_id, 'message', 'REGISTERED');
end
$$;

-- A PC's deletion sets its codes' pc_id to null: without this index it
-- scanned every code.
create index if not exists registration_codes_pc_idx on norvik.registration_codes (pc_id);

revoke all on function norvik.address_key(text) from public;

do $$
declare
  f text;
  r text;
begin
  f := 'public.register_pc_client(text, text, text, text)';
  execute format('revoke all on function %s from public', f);
  foreach r in array array['anon', 'authenticated', 'service_role'] loop
    if exists (select 1 from pg_roles where rolname = r) then
      execute format('revoke all on function %s from %I', f, r);
    end if;
  end loop;
  execute format('grant execute on function %s to anon', f);
end $$;
