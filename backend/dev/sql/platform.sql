-- The least of the hosted platform that the migrations and the gateway need:
-- the API roles, the auth schema with auth.users and auth.uid(), pgcrypto in
-- "extensions", and the default grants that new public functions get there.
-- Applied by backend/dev/start as the cluster's superuser; safe to run again.

do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticator') then
    create role authenticator login noinherit;
  end if;
  -- The role that runs migrations, as on the platform: not a superuser.
  if not exists (select 1 from pg_roles where rolname = 'postgres') then
    create role postgres login;
  end if;
end $$;

grant anon, authenticated, service_role to authenticator;
grant create on database postgres to postgres;
grant all on schema public to postgres;
grant usage on schema public to anon, authenticated, service_role;

create schema if not exists extensions;
create extension if not exists pgcrypto with schema extensions;
grant usage on schema extensions to postgres, anon, authenticated, service_role;

-- pg_cron, as the platform ships it, when this cluster preloads it (start
-- does when the Debian package is installed). Jobs run in background workers
-- of this database, as the role that scheduled them.
do $$
begin
  if current_setting('shared_preload_libraries') ~ '(^|,)\s*pg_cron\s*(,|$)'
     and current_database() = coalesce(current_setting('cron.database_name', true), 'postgres')
     and exists (select 1 from pg_available_extensions where name = 'pg_cron') then
    create extension if not exists pg_cron with schema pg_catalog;
    grant usage on schema cron to postgres;
    grant all privileges on all tables in schema cron to postgres;
  end if;
end $$;

create schema if not exists auth;
grant usage on schema auth to postgres, anon, authenticated, service_role;

create table if not exists auth.users (
  id uuid primary key default gen_random_uuid(),
  aud text not null default 'authenticated',
  role text not null default 'authenticated',
  email text not null,
  encrypted_password text not null,
  email_confirmed_at timestamptz default now(),
  last_sign_in_at timestamptz,
  raw_app_meta_data jsonb not null default '{"provider": "email", "providers": ["email"]}'::jsonb,
  raw_user_meta_data jsonb not null default '{}'::jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create unique index if not exists users_email_key on auth.users (lower(email));
grant select, references on auth.users to postgres;
-- The migrations list confirmed accounts as guardians from a trigger, as a
-- project owner may on the platform.
grant trigger on auth.users to postgres;

create or replace function auth.uid()
returns uuid
language sql
stable
as $$
  select nullif(coalesce(
    current_setting('request.jwt.claim.sub', true),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub')
  ), '')::uuid
$$;

create or replace function auth.role()
returns text
language sql
stable
as $$
  select nullif(coalesce(
    current_setting('request.jwt.claim.role', true),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role')
  ), '')::text
$$;

-- New functions in public are executable by the API roles by default on the
-- platform; the migrations must take that back themselves.
alter default privileges for role postgres in schema public
  grant execute on functions to anon, authenticated, service_role;

-- Password sign-in for the gateway, reachable only with the service role's
-- token, which only the gateway can make.
create schema if not exists norvik_dev_auth;
revoke all on schema norvik_dev_auth from public;
grant usage on schema norvik_dev_auth to service_role;

-- The columns the sign-up and recovery flows keep, as the platform's auth
-- server does: one pending token of each kind per user (a SHA-256 of the
-- token the mail carries) and when it was sent.
alter table auth.users add column if not exists confirmation_token text not null default '';
alter table auth.users add column if not exists confirmation_sent_at timestamptz;
alter table auth.users add column if not exists recovery_token text not null default '';
alter table auth.users add column if not exists recovery_sent_at timestamptz;

create or replace function norvik_dev_auth.user_json(u auth.users)
returns jsonb
language sql
stable
set search_path = ''
as $$
  select jsonb_build_object(
    'id', u.id, 'aud', u.aud, 'role', u.role, 'email', u.email, 'phone', '',
    'email_confirmed_at', u.email_confirmed_at, 'confirmed_at', u.email_confirmed_at,
    'confirmation_sent_at', u.confirmation_sent_at, 'recovery_sent_at', u.recovery_sent_at,
    'last_sign_in_at', u.last_sign_in_at,
    'app_metadata', u.raw_app_meta_data, 'user_metadata', u.raw_user_meta_data,
    'identities', '[]'::jsonb,
    'created_at', u.created_at, 'updated_at', u.updated_at, 'is_anonymous', false)
$$;
revoke all on function norvik_dev_auth.user_json(auth.users) from public;

-- The user for a password, confirmed or not: the gateway refuses an
-- unconfirmed one with its own answer, after the password was right.
create or replace function norvik_dev_auth.password_sign_in(p_email text, p_password text)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_user auth.users;
begin
  select * into v_user from auth.users u
   where lower(u.email) = lower(btrim(p_email))
     and u.encrypted_password = extensions.crypt(p_password, u.encrypted_password);
  if not found then
    return null;
  end if;
  if v_user.email_confirmed_at is not null then
    update auth.users set last_sign_in_at = now() where id = v_user.id returning * into v_user;
  end if;
  return norvik_dev_auth.user_json(v_user);
end
$$;
revoke all on function norvik_dev_auth.password_sign_in(text, text) from public;
grant execute on function norvik_dev_auth.password_sign_in(text, text) to service_role;

-- A sign-up: a new user (confirmed at once when confirmations are off), or
-- for an address that is still unconfirmed a fresh password and token. The
-- answer says which, with the user; an address already confirmed is left
-- alone ("exists").
create or replace function norvik_dev_auth.sign_up(
  p_email text, p_password text, p_data jsonb, p_confirm boolean, p_token_hash text)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_email text := lower(btrim(p_email));
  v_user auth.users;
  v_outcome text := 'created';
begin
  select * into v_user from auth.users where lower(email) = v_email for update;
  if found and v_user.email_confirmed_at is not null then
    return jsonb_build_object('outcome', 'exists');
  end if;
  if found then
    update auth.users
       set encrypted_password = extensions.crypt(p_password, extensions.gen_salt('bf', 10)),
           raw_user_meta_data = coalesce(p_data, '{}'::jsonb),
           confirmation_token = p_token_hash, confirmation_sent_at = now(), updated_at = now()
     where id = v_user.id
    returning * into v_user;
    v_outcome := 'resent';
  else
    insert into auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at,
                            confirmation_token, confirmation_sent_at)
    values (v_email, extensions.crypt(p_password, extensions.gen_salt('bf', 10)), coalesce(p_data, '{}'::jsonb),
            case when p_confirm then null else now() end,
            case when p_confirm then p_token_hash else '' end,
            case when p_confirm then now() end)
    returning * into v_user;
  end if;
  return jsonb_build_object('outcome', v_outcome, 'user', norvik_dev_auth.user_json(v_user));
end
$$;
revoke all on function norvik_dev_auth.sign_up(text, text, jsonb, boolean, text) from public;
grant execute on function norvik_dev_auth.sign_up(text, text, jsonb, boolean, text) to service_role;

-- A recovery token for the address; null when no such user (the gateway
-- answers the same either way).
create or replace function norvik_dev_auth.start_recovery(p_email text, p_token_hash text)
returns jsonb
language sql
security definer
set search_path = ''
as $$
  update auth.users
     set recovery_token = p_token_hash, recovery_sent_at = now(), updated_at = now()
   where lower(email) = lower(btrim(p_email))
  returning norvik_dev_auth.user_json(users)
$$;
revoke all on function norvik_dev_auth.start_recovery(text, text) from public;
grant execute on function norvik_dev_auth.start_recovery(text, text) to service_role;

-- Uses up a mailed token of the given kind within its lifetime and answers
-- its user (null when unknown, used or expired). A recovery link proves the
-- address too, as on the platform.
create or replace function norvik_dev_auth.redeem_token(p_token_hash text, p_type text, p_lifetime_seconds integer)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_user auth.users;
begin
  if coalesce(p_token_hash, '') = '' then
    return null;
  end if;
  if p_type in ('signup', 'email') then
    update auth.users
       set email_confirmed_at = coalesce(email_confirmed_at, now()), confirmation_token = '',
           last_sign_in_at = now(), updated_at = now()
     where confirmation_token = p_token_hash
       and confirmation_sent_at > now() - make_interval(secs => p_lifetime_seconds)
    returning * into v_user;
  elsif p_type = 'recovery' then
    update auth.users
       set email_confirmed_at = coalesce(email_confirmed_at, now()), recovery_token = '',
           last_sign_in_at = now(), updated_at = now()
     where recovery_token = p_token_hash
       and recovery_sent_at > now() - make_interval(secs => p_lifetime_seconds)
    returning * into v_user;
  end if;
  if v_user.id is null then
    return null;
  end if;
  return norvik_dev_auth.user_json(v_user);
end
$$;
revoke all on function norvik_dev_auth.redeem_token(text, text, integer) from public;
grant execute on function norvik_dev_auth.redeem_token(text, text, integer) to service_role;

create or replace function norvik_dev_auth.user_by_id(p_id uuid)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select norvik_dev_auth.user_json(u) from auth.users u where u.id = p_id
$$;
revoke all on function norvik_dev_auth.user_by_id(uuid) from public;
grant execute on function norvik_dev_auth.user_by_id(uuid) to service_role;

-- A new password for a signed-in user; "same_password" when it is the old one.
create or replace function norvik_dev_auth.update_password(p_id uuid, p_password text)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_user auth.users;
begin
  select * into v_user from auth.users where id = p_id for update;
  if not found then
    return null;
  end if;
  if v_user.encrypted_password = extensions.crypt(p_password, v_user.encrypted_password) then
    return jsonb_build_object('error', 'same_password');
  end if;
  update auth.users
     set encrypted_password = extensions.crypt(p_password, extensions.gen_salt('bf', 10)),
         recovery_token = '', updated_at = now()
   where id = p_id
  returning * into v_user;
  return jsonb_build_object('user', norvik_dev_auth.user_json(v_user));
end
$$;
revoke all on function norvik_dev_auth.update_password(uuid, text) from public;
grant execute on function norvik_dev_auth.update_password(uuid, text) to service_role;

-- Helpers for backend/dev/admin, which connects as the superuser.
create schema if not exists norvik_dev;
revoke all on schema norvik_dev from public;

create table if not exists norvik_dev.applied_migrations (
  name text primary key,
  applied_at timestamptz not null default now()
);

create or replace function norvik_dev.create_guardian(p_email text, p_password text)
returns uuid
language plpgsql
as $$
declare
  v_email text := lower(btrim(coalesce(p_email, '')));
  v_id uuid;
begin
  if v_email !~ '^[^@\s]+@[^@\s]+$' then
    raise exception 'not an e-mail address: %', p_email;
  end if;
  if coalesce(length(p_password), 0) < 6 then
    raise exception 'the password needs at least 6 characters';
  end if;
  -- Running it again for the same address sets the password anew.
  update auth.users
     set encrypted_password = extensions.crypt(p_password, extensions.gen_salt('bf', 10)),
         updated_at = now()
   where lower(email) = v_email
  returning id into v_id;
  if v_id is null then
    insert into auth.users (email, encrypted_password)
    values (v_email, extensions.crypt(p_password, extensions.gen_salt('bf', 10)))
    returning id into v_id;
  end if;
  -- Guardian procedures admit listed accounts only.
  insert into norvik.guardians (user_id) values (v_id) on conflict do nothing;
  return v_id;
end
$$;

create or replace function norvik_dev.guardian_by_email(p_email text)
returns uuid
language plpgsql
stable
as $$
declare
  v_id uuid;
begin
  select id into v_id from auth.users where lower(email) = lower(btrim(p_email));
  if v_id is null then
    raise exception 'no guardian with the e-mail address %', p_email;
  end if;
  return v_id;
end
$$;

create or replace function norvik_dev.guardian_by_pc(p_pc_id text)
returns uuid
language plpgsql
stable
as $$
declare
  v_id uuid;
begin
  if p_pc_id !~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
    raise exception 'not a pc id: %', p_pc_id;
  end if;
  -- Any guardian of the PC's family acts for it: the first to join.
  select m.guardian_id into v_id
    from norvik.pcs p join norvik.family_members m on m.family_id = p.family_id
   where p.id = p_pc_id::uuid
   order by m.joined_at, m.guardian_id
   limit 1;
  if v_id is null then
    raise exception 'no PC with the id %', p_pc_id;
  end if;
  return v_id;
end
$$;

create or replace function norvik_dev.guardian_by_checklist_item(p_item_id text)
returns uuid
language plpgsql
stable
as $$
declare
  v_id uuid;
begin
  if p_item_id !~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
    raise exception 'not a checklist item id: %', p_item_id;
  end if;
  select m.guardian_id into v_id
    from norvik.checklist_items i
    join norvik.pcs p on p.id = i.pc_id
    join norvik.family_members m on m.family_id = p.family_id
   where i.id = p_item_id::uuid
   order by m.joined_at, m.guardian_id
   limit 1;
  if v_id is null then
    raise exception 'no checklist item with the id %', p_item_id;
  end if;
  return v_id;
end
$$;

-- The platform's broadcast from the database: realtime.send hands a message
-- to the gateway's socket endpoint (which LISTENs on this channel), so a
-- trigger's push reaches the sockets that joined its topic. A notification
-- carries at most 8000 bytes: the payload must stay small, and a larger one is
-- refused here rather than cut.
create schema if not exists realtime;
revoke all on schema realtime from public;
grant usage on schema realtime to postgres, service_role;

create or replace function realtime.send(payload jsonb, event text, topic text, private boolean default true)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_message text := pg_catalog.jsonb_build_object(
    'topic', topic, 'event', event, 'payload', coalesce(payload, '{}'::jsonb), 'private', coalesce(private, true))::text;
begin
  if topic is null or pg_catalog.length(topic) > 255 or event is null or pg_catalog.length(event) > 255 then
    raise exception 'realtime.send: topic and event must be 1 to 255 characters';
  end if;
  if pg_catalog.octet_length(v_message) > 7000 then
    raise exception 'realtime.send: the message is larger than 7000 bytes';
  end if;
  perform pg_catalog.pg_notify('norvik_realtime', v_message);
end
$$;
revoke all on function realtime.send(jsonb, text, text, boolean) from public;
grant execute on function realtime.send(jsonb, text, text, boolean) to postgres, service_role;
