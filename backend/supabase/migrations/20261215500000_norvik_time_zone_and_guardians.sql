-- The PC's time zone, kept by the service and changed only by its guardian,
-- and the list of accounts that are guardians. On a hosted project anyone may
-- be able to sign up (or sign in anonymously), so being signed in is not
-- enough to reach the guardian procedures: the account must be listed here.

alter table norvik.pcs
  add column time_zone text check (time_zone is null or length(time_zone) between 1 and 64);

create table norvik.guardians (
  user_id uuid primary key references auth.users (id) on delete cascade,
  created_at timestamptz not null default now()
);
alter table norvik.guardians enable row level security;
revoke all on table norvik.guardians from public;
do $$
declare r text;
begin
  foreach r in array array['anon', 'authenticated'] loop
    if exists (select 1 from pg_roles where rolname = r) then
      execute format('revoke all on table norvik.guardians from %I', r);
    end if;
  end loop;
end $$;

-- Accounts that already own PCs or codes were made by the project's owner.
insert into norvik.guardians (user_id)
select guardian_id from norvik.pcs
union
select guardian_id from norvik.registration_codes
on conflict do nothing;

-- An IANA zone name that the database knows, or null for an empty text.
create or replace function norvik.checked_time_zone(p_time_zone text)
returns text
language plpgsql
stable
set search_path = ''
as $$
declare
  v_zone text := pg_catalog.btrim(coalesce(p_time_zone, ''));
begin
  if v_zone = '' then
    return null;
  end if;
  if pg_catalog.length(v_zone) > 64
     or v_zone !~ '^[A-Za-z][A-Za-z0-9_+-]*(/[A-Za-z0-9_+-]+){0,2}$'
     or not exists (select 1 from pg_catalog.pg_timezone_names z where z.name = v_zone) then
    raise exception 'INVALID_TIME_ZONE' using detail = 'Give an IANA time zone name such as Asia/Seoul.';
  end if;
  return v_zone;
end
$$;

create or replace function norvik.pc_json(p_pc norvik.pcs)
returns jsonb
language sql
stable
set search_path = ''
as $$
  select pg_catalog.jsonb_build_object(
    'id', p_pc.id,
    'name', p_pc.name,
    'forced_lock', coalesce((select c.forced_lock from norvik.pc_controls c where c.pc_id = p_pc.id), false),
    'time_zone', p_pc.time_zone,
    'registered_at', norvik.iso_utc(p_pc.registered_at),
    'last_seen_at', norvik.iso_utc(p_pc.last_seen_at)
  )
$$;

-- Only listed, non-anonymous accounts act as guardians.
create or replace function norvik.current_guardian()
returns uuid
language plpgsql
stable
set search_path = ''
as $$
declare
  v_uid uuid := auth.uid();
  v_claims jsonb := coalesce(nullif(pg_catalog.current_setting('request.jwt.claims', true), '')::jsonb, '{}'::jsonb);
begin
  if v_uid is null then
    raise exception 'NOT_AUTHENTICATED' using detail = 'Sign in as a guardian first.';
  end if;
  if coalesce(v_claims ->> 'is_anonymous', 'false') <> 'false'
     or not exists (select 1 from norvik.guardians g where g.user_id = v_uid) then
    raise exception 'NOT_A_GUARDIAN' using detail = 'This account is not a guardian of this service.';
  end if;
  return v_uid;
end
$$;

-- The time zone joins the registration: the PC's own zone at that moment,
-- which from then on only the guardian changes. This is the whole current
-- registration: the shown code form ("PC-XXXX-XXXX", hyphens optional), the
-- POST-only rule and the failed-attempt limit stay with it (a later definition
-- of a function replaces the earlier one whole). The three-argument form is
-- dropped so that a call without the zone reaches this body, not an older one.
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

create or replace function public.guardian_set_time_zone(p_pc_id uuid, p_time_zone text)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.guardian_pc(p_pc_id);
  v_zone text := norvik.checked_time_zone(p_time_zone);
begin
  if v_zone is null then
    raise exception 'INVALID_TIME_ZONE' using detail = 'Give an IANA time zone name such as Asia/Seoul.';
  end if;
  update norvik.pcs set time_zone = v_zone where id = v_pc.id returning * into v_pc;
  return norvik.pc_json(v_pc);
end
$$;

-- Asked by the PC client after a guardian signed in to allow the client to
-- end: true only for the guardian who owns this PC. The PC's own files are not
-- trusted for this.
create or replace function public.guardian_is_pc_guardian(p_pc_id uuid)
returns boolean
language plpgsql
stable
security definer
set search_path = ''
as $$
declare
  v_guardian uuid := norvik.current_guardian();
begin
  return exists (select 1 from norvik.pcs p where p.id = p_pc_id and p.guardian_id = v_guardian);
end
$$;

revoke all on function norvik.checked_time_zone(text) from public;

do $$
declare
  f text;
  r text;
begin
  -- The registration stays a device procedure (anon only).
  f := 'public.register_pc_client(text, text, text, text)';
  execute format('revoke all on function %s from public', f);
  foreach r in array array['anon', 'authenticated', 'service_role'] loop
    if exists (select 1 from pg_roles where rolname = r) then
      execute format('revoke all on function %s from %I', f, r);
    end if;
  end loop;
  execute format('grant execute on function %s to anon', f);

  foreach f in array array[
    'public.guardian_set_time_zone(uuid, text)',
    'public.guardian_is_pc_guardian(uuid)'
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
