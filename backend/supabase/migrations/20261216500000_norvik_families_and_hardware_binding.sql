-- Families own PCs, and a PC's hardware identity is bound to one family.
--
-- A family has one or more guardians; a guardian belongs to at most one
-- family, and every guardian procedure acts for the caller's family. Each
-- guardian who owned PCs or codes becomes the first member of a family of
-- their own, which takes over those PCs and codes.
--
-- A registration that carries the PC's hardware identity (a SHA-256 the
-- client derives from a value the child cannot change) binds that identity to
-- the registered record. A bound identity can be registered again only with
-- a code of the same family, which re-uses the bound record, until a guardian
-- releases it; and a bound record answers only calls that carry its identity.
-- So a child's own account (and family) gets nothing from the family's PC,
-- even with a new machine id or an edited config.json.

create table norvik.families (
  id uuid primary key default gen_random_uuid(),
  name text not null default '우리 가족' check (length(name) between 1 and 100),
  language text not null default 'ko' check (language in ('ko', 'en')),
  -- The creator's own zone is the family's zone for mails and reports.
  created_by uuid references auth.users (id) on delete set null,
  created_at timestamptz not null default now()
);

create table norvik.family_members (
  family_id uuid not null references norvik.families (id) on delete cascade,
  guardian_id uuid not null unique references auth.users (id) on delete cascade,
  joined_at timestamptz not null default now(),
  primary key (family_id, guardian_id)
);

-- What a guardian did, with who did it; the e-mail is kept so that the record
-- still names them after their account is gone.
create table norvik.guardian_actions (
  id bigint generated always as identity primary key,
  family_id uuid not null references norvik.families (id) on delete cascade,
  pc_id uuid references norvik.pcs (id) on delete cascade,
  guardian_id uuid references auth.users (id) on delete set null,
  guardian_email text,
  action text not null check (action ~ '^[A-Z][A-Z0-9_]{1,63}$'),
  detail jsonb not null default '{}'::jsonb,
  created_at timestamptz not null default now()
);
create index guardian_actions_pc_time_idx on norvik.guardian_actions (pc_id, created_at desc);
create index guardian_actions_family_time_idx on norvik.guardian_actions (family_id, created_at desc);

alter table norvik.families enable row level security;
alter table norvik.family_members enable row level security;
alter table norvik.guardian_actions enable row level security;
revoke all on norvik.families, norvik.family_members, norvik.guardian_actions from public;
do $$
declare r text;
begin
  foreach r in array array['anon', 'authenticated'] loop
    if exists (select 1 from pg_roles where rolname = r) then
      execute format('revoke all on norvik.families, norvik.family_members, norvik.guardian_actions from %I', r);
    end if;
  end loop;
end $$;

-- --- existing data ---------------------------------------------------------
-- Every guardian, and every account that owns a PC or a code, gets a family
-- of their own with themselves as its first member.
insert into norvik.families (created_by, created_at)
select a.user_id, coalesce(g.created_at, now())
  from (select user_id from norvik.guardians
        union select guardian_id from norvik.pcs
        union select guardian_id from norvik.registration_codes) a
  left join norvik.guardians g on g.user_id = a.user_id;
insert into norvik.family_members (family_id, guardian_id, joined_at)
select f.id, f.created_by, f.created_at from norvik.families f;
insert into norvik.guardians (user_id)
select m.guardian_id from norvik.family_members m
on conflict do nothing;

alter table norvik.pcs add column family_id uuid references norvik.families (id) on delete cascade;
update norvik.pcs p set family_id = m.family_id
  from norvik.family_members m where m.guardian_id = p.guardian_id;
alter table norvik.pcs alter column family_id set not null;
drop index norvik.pcs_guardian_idx;
alter table norvik.pcs drop column guardian_id;
create index pcs_family_idx on norvik.pcs (family_id);

-- A code belongs to the family; guardian_id stays as the guardian who made it.
alter table norvik.registration_codes add column family_id uuid references norvik.families (id) on delete cascade;
update norvik.registration_codes c set family_id = m.family_id
  from norvik.family_members m where m.guardian_id = c.guardian_id;
alter table norvik.registration_codes alter column family_id set not null;
create index registration_codes_family_idx on norvik.registration_codes (family_id);

-- A code made without a family is for its maker's family, made for them
-- when they have none yet.
create or replace function norvik.code_family()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  if new.family_id is null then
    select m.family_id into new.family_id from norvik.family_members m where m.guardian_id = new.guardian_id;
  end if;
  if new.family_id is null then
    insert into norvik.families (created_by) values (new.guardian_id) returning id into new.family_id;
    insert into norvik.family_members (family_id, guardian_id) values (new.family_id, new.guardian_id);
  end if;
  return new;
end
$$;
create trigger registration_codes_family before insert on norvik.registration_codes
  for each row execute function norvik.code_family();

-- The service's own hash of the client's hardware identity: at most one
-- record is bound to a machine. A released record does not bind itself again
-- on its next call.
alter table norvik.pcs
  add column hardware_id_hash bytea check (hardware_id_hash is null or length(hardware_id_hash) = 32),
  add column hardware_released_at timestamptz;
create unique index pcs_hardware_idx on norvik.pcs (hardware_id_hash) where hardware_id_hash is not null;

-- Who answered a time request.
alter table norvik.time_requests
  add column answered_by uuid references auth.users (id) on delete set null;

-- A family whose last member's account is deleted goes with its PCs, as a
-- guardian's PCs went with their account before families.
create or replace function norvik.drop_empty_family()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  delete from norvik.families f
   where f.id = old.family_id
     and not exists (select 1 from norvik.family_members m where m.family_id = old.family_id);
  return null;
end
$$;
create trigger family_members_drop_empty after delete on norvik.family_members
  for each row execute function norvik.drop_empty_family();

-- --- the caller's family ---------------------------------------------------
-- A confirmed, non-anonymous account is listed as a guardian when it is made
-- or confirmed, so a fresh sign-up reaches the guardian procedures (where it
-- sees its own, empty family only). Unconfirmed and anonymous accounts are not.
create or replace function norvik.list_confirmed_guardian()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  if new.email_confirmed_at is not null
     and coalesce((pg_catalog.to_jsonb(new) ->> 'is_anonymous')::boolean, false) = false then
    insert into norvik.guardians (user_id) values (new.id) on conflict do nothing;
  end if;
  return null;
end
$$;
do $$
begin
  create trigger norvik_list_confirmed_guardian
    after insert or update of email_confirmed_at on auth.users
    for each row execute function norvik.list_confirmed_guardian();
exception when insufficient_privilege then
  raise notice 'no trigger on auth.users (%); guardians are listed by hand', sqlerrm;
end $$;

-- The caller's family, or null when they have none yet. Raises for a caller
-- who is not a guardian.
create or replace function norvik.caller_family()
returns uuid
language sql
stable
set search_path = ''
as $$
  select (select m.family_id from norvik.family_members m where m.guardian_id = g.id)
    from (select norvik.current_guardian() as id) g
$$;

-- The caller's family, made for them (with them as its first member) when
-- they have none. Only writing procedures call it: reading ones run in
-- read-only transactions and treat "no family" as an empty one.
create or replace function norvik.current_family()
returns uuid
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_guardian uuid := norvik.current_guardian();
  v_family uuid;
begin
  -- Two first calls of one guardian at once make one family.
  perform pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtextextended('norvik.family/' || v_guardian::text, 0));
  select m.family_id into v_family from norvik.family_members m where m.guardian_id = v_guardian;
  if v_family is null then
    insert into norvik.families (created_by) values (v_guardian) returning id into v_family;
    insert into norvik.family_members (family_id, guardian_id) values (v_family, v_guardian);
  end if;
  return v_family;
end
$$;

create or replace function norvik.family_time_zone(p_family_id uuid)
returns text
language sql
stable
set search_path = ''
as $$
  select g.time_zone
    from norvik.family_members m
    join norvik.guardians g on g.user_id = m.guardian_id
    join norvik.families f on f.id = m.family_id
   where m.family_id = p_family_id and g.time_zone is not null
   order by (m.guardian_id = f.created_by) desc nulls last, m.joined_at
   limit 1
$$;

create or replace function norvik.pc_time_zone(p_pc norvik.pcs)
returns text
language sql
stable
set search_path = ''
as $$
  select coalesce(p_pc.time_zone, norvik.family_time_zone(p_pc.family_id))
$$;

create or replace function norvik.guardian_pc(p_pc_id uuid)
returns norvik.pcs
language plpgsql
stable
set search_path = ''
as $$
declare
  v_family uuid := norvik.caller_family();
  v_pc norvik.pcs;
begin
  select * into v_pc from norvik.pcs p where p.id = p_pc_id and p.family_id = v_family;
  if v_pc.id is null then
    raise exception 'PC_NOT_FOUND' using detail = 'No PC with this id belongs to the signed-in guardian''s family.';
  end if;
  return v_pc;
end
$$;

-- --- who did what ----------------------------------------------------------
-- Records an action of the signed-in guardian; nothing when no one is signed
-- in (a device or the service made the change).
create or replace function norvik.record_action(p_family_id uuid, p_pc_id uuid, p_action text, p_detail jsonb)
returns void
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_uid uuid := auth.uid();
begin
  if v_uid is null or p_family_id is null then
    return;
  end if;
  insert into norvik.guardian_actions (family_id, pc_id, guardian_id, guardian_email, action, detail)
  values (p_family_id, p_pc_id, v_uid, (select u.email from auth.users u where u.id = v_uid), p_action,
          coalesce(p_detail, '{}'::jsonb));
end
$$;

create or replace function norvik.record_pc_action(p_pc_id uuid, p_action text, p_detail jsonb)
returns void
language sql
volatile
set search_path = ''
as $$
  select norvik.record_action((select p.family_id from norvik.pcs p where p.id = p_pc_id), p_pc_id, p_action, p_detail)
$$;

-- The rule tables record their own changes, so every procedure that changes
-- a rule (and any later one) names its guardian.
create or replace function norvik.note_control_change()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  if tg_op = 'INSERT' and not new.forced_lock then
    return null;
  end if;
  if tg_op = 'UPDATE' and new.forced_lock is not distinct from old.forced_lock
     and new.forced_lock_until is not distinct from old.forced_lock_until then
    return null;
  end if;
  perform norvik.record_pc_action(new.pc_id,
    case when not new.forced_lock then 'FORCED_LOCK_OFF'
         when new.forced_lock_until is not null then 'FORCED_LOCK_UNTIL'
         else 'FORCED_LOCK_ON' end,
    case when new.forced_lock and new.forced_lock_until is not null
         then pg_catalog.jsonb_build_object('until', norvik.iso_utc(new.forced_lock_until))
         else '{}'::jsonb end);
  return null;
end
$$;
create trigger pc_controls_note after insert or update on norvik.pc_controls
  for each row execute function norvik.note_control_change();

create or replace function norvik.note_bonus()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  -- A bonus that answers a time request is recorded as that answer.
  if pg_catalog.current_setting('norvik.answering_request', true) = 'on' then
    return null;
  end if;
  perform norvik.record_pc_action(new.pc_id, 'BONUS_GRANTED', pg_catalog.jsonb_build_object(
    'date', pg_catalog.to_char(new.bonus_date, 'YYYY-MM-DD'), 'minutes', new.bonus_minutes));
  return null;
end
$$;
create trigger bonus_times_note after insert on norvik.bonus_times
  for each row execute function norvik.note_bonus();

create or replace function norvik.note_schedule_change()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  if tg_op = 'DELETE' then
    perform norvik.record_pc_action(old.pc_id, 'SCHEDULE_DELETED', pg_catalog.jsonb_build_object('weekday', old.weekday));
  else
    perform norvik.record_pc_action(new.pc_id, 'SCHEDULE_SET', pg_catalog.jsonb_build_object(
      'weekday', new.weekday, 'enabled', new.enabled, 'daily_limit_minutes', new.daily_limit_minutes));
  end if;
  return null;
end
$$;
create trigger schedules_note after insert or update or delete on norvik.schedules
  for each row execute function norvik.note_schedule_change();

create or replace function norvik.note_checklist_change()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  if tg_op = 'INSERT' then
    perform norvik.record_pc_action(new.pc_id, 'CHECKLIST_ITEM_ADDED', pg_catalog.jsonb_build_object('title', new.title));
  elsif old.active and not new.active then
    perform norvik.record_pc_action(new.pc_id, 'CHECKLIST_ITEM_REMOVED', pg_catalog.jsonb_build_object('title', new.title));
  elsif new.title <> old.title then
    perform norvik.record_pc_action(new.pc_id, 'CHECKLIST_ITEM_RENAMED',
      pg_catalog.jsonb_build_object('title', new.title, 'old_title', old.title));
  end if;
  return null;
end
$$;
create trigger checklist_items_note after insert or update on norvik.checklist_items
  for each row execute function norvik.note_checklist_change();

-- --- guardian procedures, for the caller's family ---------------------------
create or replace function public.guardian_create_registration_code()
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_guardian uuid := norvik.current_guardian();
  v_family uuid := norvik.current_family();
  v_code text;
  v_expires timestamptz := pg_catalog.now() + interval '1 day';
begin
  loop
    v_code := norvik.new_registration_code();
    begin
      insert into norvik.registration_codes (code, guardian_id, family_id, expires_at)
      values (v_code, v_guardian, v_family, v_expires);
      exit;
    exception when unique_violation then
      -- an old code already has these characters; draw again
    end;
  end loop;
  return pg_catalog.jsonb_build_object('code', norvik.display_registration_code(v_code),
    'expires_at', norvik.iso_utc(v_expires));
end
$$;

create or replace function public.guardian_list_pcs()
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select coalesce(pg_catalog.jsonb_agg(norvik.pc_json(p) order by p.registered_at, p.id), '[]'::jsonb)
    from norvik.pcs p
   where p.family_id = norvik.caller_family()
$$;

create or replace function public.guardian_remove_checklist_item(p_item_id uuid)
returns void
language plpgsql
security definer
set search_path = ''
as $$
begin
  update norvik.checklist_items i
     set active = false
   where i.id = p_item_id
     and i.pc_id in (select p.id from norvik.pcs p where p.family_id = norvik.caller_family());
  if not found then
    raise exception 'CHECKLIST_ITEM_NOT_FOUND' using detail = 'No such item on a PC of the signed-in guardian''s family.';
  end if;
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
     and i.pc_id in (select p.id from norvik.pcs p where p.family_id = norvik.caller_family());
  if not found then
    raise exception 'CHECKLIST_ITEM_NOT_FOUND' using detail = 'No such item on a PC of the signed-in guardian''s family.';
  end if;
end
$$;

create or replace function public.guardian_answer_time_request(p_request_id uuid, p_grant boolean, p_minutes integer default null)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_guardian uuid := norvik.current_guardian();
  v_family uuid := norvik.caller_family();
  v_request norvik.time_requests;
  v_minutes integer;
begin
  if p_grant is null then
    raise exception 'INVALID_ANSWER' using detail = 'p_grant must be true or false.';
  end if;
  select r.* into v_request
    from norvik.time_requests r
    join norvik.pcs p on p.id = r.pc_id
   where r.id = p_request_id and p.family_id = v_family
     for update of r;
  if v_request.id is null then
    raise exception 'TIME_REQUEST_NOT_FOUND' using detail = 'No such request on a PC of the signed-in guardian''s family.';
  end if;
  if v_request.status <> 'pending' then
    raise exception 'TIME_REQUEST_ANSWERED' using detail = 'This request has already been answered.';
  end if;
  if p_grant then
    v_minutes := coalesce(p_minutes, v_request.requested_minutes);
    if v_minutes < 1 or v_minutes > 1440 then
      raise exception 'INVALID_BONUS_MINUTES' using detail = 'p_minutes must be 1 to 1440.';
    end if;
    perform pg_catalog.set_config('norvik.answering_request', 'on', true);
    insert into norvik.bonus_times (pc_id, bonus_date, bonus_minutes)
    values (v_request.pc_id, v_request.request_date, v_minutes);
    perform pg_catalog.set_config('norvik.answering_request', 'off', true);
    update norvik.time_requests
       set status = 'granted', granted_minutes = v_minutes, answered_at = pg_catalog.now(), answered_by = v_guardian
     where id = v_request.id returning * into v_request;
  else
    update norvik.time_requests
       set status = 'declined', answered_at = pg_catalog.now(), answered_by = v_guardian
     where id = v_request.id returning * into v_request;
  end if;
  perform norvik.record_pc_action(v_request.pc_id,
    case when p_grant then 'TIME_REQUEST_GRANTED' else 'TIME_REQUEST_DECLINED' end,
    pg_catalog.jsonb_build_object('request_id', v_request.id, 'date', pg_catalog.to_char(v_request.request_date, 'YYYY-MM-DD'),
      'requested_minutes', v_request.requested_minutes, 'granted_minutes', v_request.granted_minutes));
  return norvik.time_request_json(v_request);
end
$$;

create or replace function public.guardian_list_time_requests(p_pc_id uuid, p_limit integer default 20)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select coalesce(pg_catalog.jsonb_agg(norvik.time_request_json(r)
           || pg_catalog.jsonb_build_object('answeredBy', (select u.email from auth.users u where u.id = r.answered_by))
           order by r.created_at desc, r.id), '[]'::jsonb)
    from (select * from norvik.time_requests t
           where t.pc_id = (norvik.guardian_pc(p_pc_id)).id
           order by t.created_at desc, t.id
           limit least(greatest(coalesce(p_limit, 20), 1), 200)) r
$$;

-- The PC's events with the family's own actions on it merged in, newest
-- first; an action names its guardian in byGuardian.
create or replace function public.guardian_get_policy_events(p_pc_id uuid, p_limit integer default 50)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  with pc as (select (norvik.guardian_pc(p_pc_id)).id as id),
  lim as (select least(greatest(coalesce(p_limit, 50), 1), 1000) as n),
  rows as (
    (select e.created_at, 0 as kind, e.id, pg_catalog.jsonb_build_object(
              'event_type', e.event_type, 'message', e.message, 'metadata', e.metadata,
              'source', e.source, 'created_at', norvik.iso_utc(e.created_at)) as row
       from norvik.policy_events e
      where e.pc_id = (select id from pc)
      order by e.created_at desc, e.id desc
      limit (select n from lim))
    union all
    (select a.created_at, 1, a.id, pg_catalog.jsonb_build_object(
              'event_type', a.action, 'message', '', 'metadata', a.detail,
              'source', 'guardian', 'created_at', norvik.iso_utc(a.created_at),
              'byGuardian', a.guardian_email) as row
       from norvik.guardian_actions a
      where a.pc_id = (select id from pc)
      order by a.created_at desc, a.id desc
      limit (select n from lim)))
  select coalesce(pg_catalog.jsonb_agg(r.row order by r.created_at desc, r.kind desc, r.id desc), '[]'::jsonb)
    from (select * from rows order by created_at desc, kind desc, id desc limit (select n from lim)) r
$$;

create or replace function public.guardian_pcs_overview(p_date date default null)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select coalesce(pg_catalog.jsonb_agg(norvik.pc_json(p) || pg_catalog.jsonb_build_object(
           'today', pg_catalog.to_char(d.today, 'YYYY-MM-DD'),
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
    from norvik.pcs p
    cross join lateral (select t.today, coalesce(p_date, t.today) as day from norvik.pc_day(p) t) d
   where p.family_id = norvik.caller_family()
$$;

create or replace function public.guardian_pc_days()
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select coalesce(pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
           'pc_id', p.id,
           'time_zone', d.time_zone,
           'time_zone_confirmed', p.time_zone is not null,
           'proposed_time_zone', p.proposed_time_zone,
           'today', pg_catalog.to_char(d.today, 'YYYY-MM-DD'),
           'first_day', pg_catalog.to_char(d.first_day, 'YYYY-MM-DD'),
           'last_day', pg_catalog.to_char(d.last_day, 'YYYY-MM-DD'))
         order by p.registered_at, p.id), '[]'::jsonb)
    from norvik.pcs p
    cross join lateral norvik.pc_day(p) d
   where p.family_id = norvik.caller_family()
$$;

-- Asked by the PC client after a guardian signed in to allow the client to
-- end: true only for a guardian of the family that owns this PC.
create or replace function public.guardian_is_pc_guardian(p_pc_id uuid)
returns boolean
language plpgsql
stable
security definer
set search_path = ''
as $$
declare
  v_family uuid := norvik.caller_family();
begin
  return exists (select 1 from norvik.pcs p where p.id = p_pc_id and p.family_id = v_family);
end
$$;

-- Frees the PC's hardware identity: any family's code may register it next
-- (the record and its history stay with this family).
create or replace function public.guardian_release_pc(p_pc_id uuid)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.guardian_pc(p_pc_id);
begin
  update norvik.pcs set hardware_id_hash = null, hardware_released_at = pg_catalog.now()
   where id = v_pc.id returning * into v_pc;
  perform norvik.record_pc_action(v_pc.id, 'PC_RELEASED', '{}'::jsonb);
  return norvik.pc_json(v_pc);
end
$$;

-- --- the hardware identity ---------------------------------------------------
-- The client sends the lowercase hex of a SHA-256; the service keeps a hash of
-- its own of it. Null for a client that sends none.
create or replace function norvik.hardware_id_hash(p_hardware_id text)
returns bytea
language plpgsql
immutable
set search_path = ''
as $$
begin
  if p_hardware_id is null then
    return null;
  end if;
  if p_hardware_id !~ '^[0-9a-f]{64}$' then
    raise exception 'HARDWARE_ID_INVALID'
      using detail = 'p_hardware_id must be the lowercase hex of a SHA-256 (64 characters).';
  end if;
  return pg_catalog.sha256(pg_catalog.convert_to('norvik/hardware/' || p_hardware_id, 'UTF8'));
end
$$;

-- The binding rules of a registration: which record a registration of this
-- machine with this family's code re-uses (null: a new one), or why it is
-- refused. A bound identity belongs to its record's family until released;
-- the same family's code re-uses the bound record (new machine id and all).
-- Without an identity only an unbound record of the same machine is re-used.
create or replace function norvik.registration_target(p_family_id uuid, p_machine_hash bytea, p_hardware_hash bytea,
  out pc_id uuid, out refusal text)
returns record
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_bound norvik.pcs;
begin
  if p_hardware_hash is not null then
    select * into v_bound from norvik.pcs p where p.hardware_id_hash = p_hardware_hash for update;
    if v_bound.id is not null then
      if v_bound.family_id <> p_family_id then
        refusal := 'PC_BOUND_TO_ANOTHER_FAMILY';
      else
        pc_id := v_bound.id;
      end if;
      return;
    end if;
  end if;
  select p.id into pc_id
    from norvik.pcs p
   where p.family_id = p_family_id and p.machine_id_hash = p_machine_hash and p.hardware_id_hash is null
   order by p.registered_at
   limit 1;
end
$$;

-- A device call's check. A bound record answers only calls carrying its
-- identity. An unbound record refuses an identity bound to another record
-- (a hand-made registration for a bound PC), and binds itself to an identity
-- it meets first unless a guardian released it (an updated client binds its
-- old registration this way).
drop function norvik.authorize_device(uuid, text);
create function norvik.authorize_device(p_pc_id uuid, p_machine_id text, p_hardware_id text default null)
returns norvik.pcs
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_hardware bytea := norvik.hardware_id_hash(p_hardware_id);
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
  if v_pc.id is not null then
    if v_pc.hardware_id_hash is not null then
      if v_hardware is distinct from v_pc.hardware_id_hash then
        v_pc := null;
      end if;
    elsif v_hardware is not null then
      if exists (select 1 from norvik.pcs p where p.hardware_id_hash = v_hardware) then
        v_pc := null;
      elsif v_pc.hardware_released_at is null then
        begin
          update norvik.pcs set hardware_id_hash = v_hardware where id = v_pc.id returning * into v_pc;
        exception when unique_violation then
          v_pc := null;
        end;
      end if;
    end if;
  end if;
  if v_pc.id is null then
    raise exception 'PC_NOT_AUTHORIZED'
      using detail = 'The pc id is unknown, or the machine id or hardware identity does not belong to it.',
            hint = 'Register the PC again with a new registration code.';
  end if;
  return v_pc;
end
$$;

drop function public.register_pc_client(text, text, text, text);
create function public.register_pc_client(
  p_registration_code text,
  p_pc_name text,
  p_machine_id text,
  p_time_zone text default null,
  p_hardware_id text default null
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
  v_hardware bytea := norvik.hardware_id_hash(p_hardware_id);
  v_zone text;
  v_hash bytea;
  v_row norvik.registration_codes;
  v_target record;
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

  -- A valid code for a machine bound elsewhere is no guess: it is refused
  -- without counting against the address, and stays unused.
  v_target := norvik.registration_target(v_row.family_id, v_hash, v_hardware);
  if v_target.refusal is not null then
    return pg_catalog.jsonb_build_object('success', false, 'pc_id', null, 'guardian_id', null,
      'message', v_target.refusal);
  end if;
  v_pc_id := v_target.pc_id;
  if v_pc_id is null then
    insert into norvik.pcs (family_id, name, machine_id_hash, proposed_time_zone, hardware_id_hash)
    values (v_row.family_id, v_name, v_hash, v_zone, v_hardware)
    returning id into v_pc_id;
    insert into norvik.pc_controls (pc_id) values (v_pc_id);
  else
    update norvik.pcs
       set name = v_name, registered_at = pg_catalog.now(), proposed_time_zone = v_zone,
           machine_id_hash = v_hash,
           hardware_id_hash = coalesce(v_hardware, hardware_id_hash),
           hardware_released_at = case when v_hardware is null then hardware_released_at end
     where id = v_pc_id;
  end if;

  update norvik.registration_codes
     set used_at = pg_catalog.now(), pc_id = v_pc_id
   where code = v_code;

  return pg_catalog.jsonb_build_object('success', true, 'pc_id', v_pc_id,
    'guardian_id', v_row.guardian_id, 'message', 'REGISTERED');
end
$$;

-- --- device procedures: the hardware identity as the last argument ----------
-- Each is dropped and made again, so the REST interface never sees two forms.

drop function public.get_client_state(uuid, text, date);
drop function public.get_client_control_state(uuid, text);
drop function public.client_increment_usage_daily(uuid, text, date, integer, uuid);
drop function public.client_insert_usage_log(uuid, text, timestamp with time zone, timestamp with time zone, text, text, text, text, uuid);
drop function public.client_complete_checklist(uuid, text, uuid, date, boolean, uuid);
drop function public.client_log_policy_event(uuid, text, text, text, jsonb, uuid);
drop function public.client_request_time(uuid, text, uuid, date, integer, text);
drop function public.client_get_time_request(uuid, text);
drop function public.client_heartbeat(uuid, text, timestamp with time zone);
drop function public.client_begin_exit_attempt(uuid, text);
drop function public.client_poll(uuid, text, timestamp with time zone);

create function public.get_client_state(p_pc_id uuid, p_machine_id text, p_target_date date, p_hardware_id text default null)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id, p_hardware_id);
  v_day record := norvik.pc_day(v_pc);
  v_date date := coalesce(p_target_date, v_day.today);
  v_weekday smallint;
begin
  if v_date < v_day.first_day or v_date > v_day.last_day then
    raise exception 'TARGET_DATE_OUT_OF_RANGE'
      using detail = pg_catalog.format('p_target_date %s is not the PC''s today %s.', v_date, v_day.today);
  end if;
  v_weekday := pg_catalog.date_part('dow', v_date)::smallint;
  return pg_catalog.jsonb_build_object(
    'success', true,
    'message', 'OK',
    'pc', norvik.pc_json(v_pc),
    'schedules', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
               'id', s.id, 'pc_id', s.pc_id, 'weekday', s.weekday, 'enabled', s.enabled,
               'daily_limit_minutes', s.daily_limit_minutes)
             order by s.weekday, s.id)
        from norvik.schedules s where s.pc_id = v_pc.id), '[]'::jsonb),
    'scheduleWindows', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
               'id', w.id, 'schedule_id', w.schedule_id,
               'start_time', pg_catalog.to_char(w.start_time, 'HH24:MI:SS'),
               'end_time', pg_catalog.to_char(w.end_time, 'HH24:MI:SS'))
             order by s.weekday, w.start_time, w.id)
        from norvik.schedule_windows w
        join norvik.schedules s on s.id = w.schedule_id
       where s.pc_id = v_pc.id), '[]'::jsonb),
    'bonusTimes', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
               'id', b.id, 'pc_id', b.pc_id,
               'bonus_date', pg_catalog.to_char(b.bonus_date, 'YYYY-MM-DD'),
               'bonus_minutes', b.bonus_minutes)
             order by b.created_at, b.id)
        from norvik.bonus_times b
       where b.pc_id = v_pc.id and b.bonus_date = v_date), '[]'::jsonb),
    'checklistItems', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_strip_nulls(pg_catalog.jsonb_build_object(
               'id', i.id, 'title', i.title, 'description', i.description))
             order by i.sort_order, i.created_at, i.id)
        from norvik.checklist_items i
       where i.pc_id = v_pc.id and i.active
         and (i.weekdays is null or v_weekday = any (i.weekdays))), '[]'::jsonb),
    'checklistLogs', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
               'id', l.id, 'checklist_item_id', l.checklist_item_id, 'pc_id', l.pc_id,
               'target_date', pg_catalog.to_char(l.target_date, 'YYYY-MM-DD'),
               'completed', l.completed, 'completed_at', norvik.iso_utc(l.completed_at))
             order by l.updated_at, l.id)
        from norvik.checklist_logs l
       where l.pc_id = v_pc.id and l.target_date = v_date), '[]'::jsonb),
    'usageDaily', pg_catalog.jsonb_build_object(
      'pc_id', v_pc.id,
      'usage_date', pg_catalog.to_char(v_date, 'YYYY-MM-DD'),
      'used_minutes', coalesce((select u.used_minutes from norvik.usage_daily u
                                 where u.pc_id = v_pc.id and u.usage_date = v_date), 0)),
    'syncedAt', norvik.iso_utc(pg_catalog.now())
  );
end
$$;

create function public.get_client_control_state(p_pc_id uuid, p_machine_id text, p_hardware_id text default null)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id, p_hardware_id);
begin
  return pg_catalog.jsonb_build_object(
    'success', true,
    'pc', norvik.control_state(v_pc),
    'syncedAt', norvik.iso_utc(pg_catalog.now()));
end
$$;

create function public.client_increment_usage_daily(p_pc_id uuid, p_machine_id text, p_usage_date date, p_minutes integer, p_request_id uuid default null, p_hardware_id text default null)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id, p_hardware_id);
begin
  if norvik.request_seen(v_pc.id, p_request_id) then
    return;
  end if;
  perform norvik.check_report_day(v_pc, p_usage_date, 'usage_date');
  if p_minutes is null or p_minutes < 1 or p_minutes > 1440 then
    raise exception 'INVALID_MINUTES' using detail = 'p_minutes must be between 1 and 1440.';
  end if;
  if not norvik.claim_request(v_pc.id, p_request_id) then
    return;
  end if;
  -- One statement, so parallel calls for the same day add up instead of
  -- overwriting each other; a day never holds more minutes than it has.
  insert into norvik.usage_daily as u (pc_id, usage_date, used_minutes)
  values (v_pc.id, p_usage_date, p_minutes)
  on conflict (pc_id, usage_date)
  do update set used_minutes = u.used_minutes + excluded.used_minutes,
                updated_at = pg_catalog.now()
        where u.used_minutes + excluded.used_minutes <= 1440;
  if not found then
    raise exception 'USAGE_DAILY_LIMIT_REACHED'
      using detail = pg_catalog.format('%s already holds the most minutes a day has (1440).', p_usage_date);
  end if;
end
$$;

create function public.client_insert_usage_log(p_pc_id uuid, p_machine_id text, p_logged_at timestamp with time zone, p_logged_minute timestamp with time zone, p_process_name text, p_window_title text, p_url text default null, p_domain text default null, p_request_id uuid default null, p_hardware_id text default null)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id, p_hardware_id);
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

create function public.client_complete_checklist(p_pc_id uuid, p_machine_id text, p_checklist_item_id uuid, p_target_date date, p_completed boolean, p_request_id uuid default null, p_hardware_id text default null)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id, p_hardware_id);
begin
  -- A repeat must not undo a later toggle of the same item.
  if norvik.request_seen(v_pc.id, p_request_id) then
    return;
  end if;
  perform norvik.check_report_day(v_pc, p_target_date, 'target_date');
  if p_completed is null then
    raise exception 'INVALID_CHECKLIST_LOG' using detail = 'p_completed is required.';
  end if;
  if not exists (select 1 from norvik.checklist_items i
                  where i.id = p_checklist_item_id and i.pc_id = v_pc.id) then
    raise exception 'CHECKLIST_ITEM_NOT_FOUND'
      using detail = 'The checklist item does not belong to this PC.';
  end if;
  if not norvik.claim_request(v_pc.id, p_request_id) then
    return;
  end if;
  insert into norvik.checklist_logs as l (checklist_item_id, pc_id, target_date, completed, completed_at)
  values (p_checklist_item_id, v_pc.id, p_target_date, p_completed,
          case when p_completed then pg_catalog.now() end)
  on conflict (checklist_item_id, target_date)
  do update set completed = excluded.completed,
                completed_at = excluded.completed_at,
                updated_at = pg_catalog.now();
end
$$;

create function public.client_log_policy_event(p_pc_id uuid, p_machine_id text, p_event_type text, p_message text, p_metadata jsonb default '{}'::jsonb, p_request_id uuid default null, p_hardware_id text default null)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id, p_hardware_id);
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

create function public.client_request_time(p_pc_id uuid, p_machine_id text, p_request_id uuid, p_request_date date, p_minutes integer, p_message text default '', p_hardware_id text default null)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id, p_hardware_id);
  v_request norvik.time_requests;
  v_today_count integer;
  v_day record;
begin
  if p_request_id is null or p_request_date is null then
    raise exception 'INVALID_TIME_REQUEST' using detail = 'p_request_id and p_request_date are required.';
  end if;
  if p_minutes is null or p_minutes not in (15, 30, 60) then
    raise exception 'INVALID_MINUTES' using detail = 'p_minutes must be 15, 30 or 60.';
  end if;
  -- Bonus time is asked for the PC's today, as the service counts it.
  v_day := norvik.pc_day(v_pc);
  if p_request_date not between v_day.first_day and v_day.last_day then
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

create function public.client_get_time_request(p_pc_id uuid, p_machine_id text, p_hardware_id text default null)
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
  return pg_catalog.jsonb_build_object('success', true, 'request', norvik.time_request_json(v_request));
end
$$;

create function public.client_heartbeat(p_pc_id uuid, p_machine_id text, p_device_time timestamp with time zone default null, p_hardware_id text default null)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id, p_hardware_id);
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

create function public.client_begin_exit_attempt(p_pc_id uuid, p_machine_id text, p_hardware_id text default null)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id, p_hardware_id);
  v_wait double precision := 0;
  v_oldest timestamptz;
  v_rule record;
begin
  -- Parallel attempts of one PC take turns, so none slips past the count.
  perform pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtextextended('norvik.exit/' || v_pc.id::text, 0));
  for v_rule in
    select interval '1 minute' as span, norvik.setting('exit_attempts_per_minute')::integer as most
    union all
    select interval '1 hour', norvik.setting('exit_attempts_per_hour')::integer
  loop
    -- The attempt that must age out of the span before another is allowed.
    select a.attempted_at into v_oldest
      from norvik.exit_attempts a
     where a.pc_id = v_pc.id and a.attempted_at > pg_catalog.now() - v_rule.span
     order by a.attempted_at desc
     offset greatest(v_rule.most - 1, 0) limit 1;
    if v_oldest is not null then
      v_wait := greatest(v_wait, pg_catalog.date_part('epoch', v_oldest + v_rule.span - pg_catalog.now()));
    end if;
  end loop;
  if v_wait > 0 then
    return pg_catalog.jsonb_build_object('allowed', false, 'message', 'TOO_MANY_ATTEMPTS',
      'retry_after_seconds', pg_catalog.ceil(v_wait)::integer);
  end if;
  insert into norvik.exit_attempts (pc_id) values (v_pc.id);
  return pg_catalog.jsonb_build_object('allowed', true, 'message', 'ALLOWED', 'retry_after_seconds', 0);
end
$$;

create function public.client_poll(p_pc_id uuid, p_machine_id text, p_device_time timestamp with time zone default null, p_hardware_id text default null)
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
  perform norvik.note_device_time(v_pc, p_device_time);
  return pg_catalog.jsonb_build_object(
    'success', true,
    'pc', norvik.control_state(v_pc),
    'request', norvik.time_request_json(v_request),
    'syncedAt', norvik.iso_utc(pg_catalog.now()));
end
$$;

revoke all on function norvik.caller_family(), norvik.current_family(), norvik.family_time_zone(uuid),
  norvik.record_action(uuid, uuid, text, jsonb), norvik.record_pc_action(uuid, text, jsonb),
  norvik.hardware_id_hash(text), norvik.registration_target(uuid, bytea, bytea),
  norvik.authorize_device(uuid, text, text), norvik.drop_empty_family(), norvik.code_family(), norvik.list_confirmed_guardian(),
  norvik.note_control_change(), norvik.note_bonus(), norvik.note_schedule_change(), norvik.note_checklist_change()
  from public;

do $$
declare
  f text;
  r text;
begin
  -- Device procedures: the publishable key (anon) only.
  foreach f in array array[
    'public.register_pc_client(text, text, text, text, text)',
    'public.get_client_state(uuid, text, date, text)',
    'public.get_client_control_state(uuid, text, text)',
    'public.client_increment_usage_daily(uuid, text, date, integer, uuid, text)',
    'public.client_insert_usage_log(uuid, text, timestamp with time zone, timestamp with time zone, text, text, text, text, uuid, text)',
    'public.client_complete_checklist(uuid, text, uuid, date, boolean, uuid, text)',
    'public.client_log_policy_event(uuid, text, text, text, jsonb, uuid, text)',
    'public.client_request_time(uuid, text, uuid, date, integer, text, text)',
    'public.client_get_time_request(uuid, text, text)',
    'public.client_heartbeat(uuid, text, timestamp with time zone, text)',
    'public.client_begin_exit_attempt(uuid, text, text)',
    'public.client_poll(uuid, text, timestamp with time zone, text)'
  ] loop
    execute format('revoke all on function %s from public', f);
    foreach r in array array['anon', 'authenticated', 'service_role'] loop
      if exists (select 1 from pg_roles where rolname = r) then
        execute format('revoke all on function %s from %I', f, r);
      end if;
    end loop;
    execute format('grant execute on function %s to anon', f);
  end loop;

  -- Guardian procedures: signed-in accounts only.
  foreach f in array array[
    'public.guardian_create_registration_code()',
    'public.guardian_list_pcs()',
    'public.guardian_remove_checklist_item(uuid)',
    'public.guardian_rename_checklist_item(uuid, text)',
    'public.guardian_answer_time_request(uuid, boolean, integer)',
    'public.guardian_list_time_requests(uuid, integer)',
    'public.guardian_get_policy_events(uuid, integer)',
    'public.guardian_pcs_overview(date)',
    'public.guardian_pc_days()',
    'public.guardian_is_pc_guardian(uuid)',
    'public.guardian_release_pc(uuid)'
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
