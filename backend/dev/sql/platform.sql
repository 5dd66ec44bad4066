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

create or replace function norvik_dev_auth.password_sign_in(p_email text, p_password text)
returns jsonb
language sql
security definer
set search_path = ''
as $$
  update auth.users u
     set last_sign_in_at = now()
   where lower(u.email) = lower(btrim(p_email))
     and u.encrypted_password = extensions.crypt(p_password, u.encrypted_password)
  returning jsonb_build_object(
    'id', u.id, 'aud', u.aud, 'role', u.role, 'email', u.email, 'phone', '',
    'email_confirmed_at', u.email_confirmed_at, 'confirmed_at', u.email_confirmed_at,
    'last_sign_in_at', u.last_sign_in_at,
    'app_metadata', u.raw_app_meta_data, 'user_metadata', u.raw_user_meta_data,
    'identities', '[]'::jsonb,
    'created_at', u.created_at, 'updated_at', u.updated_at, 'is_anonymous', false)
$$;
revoke all on function norvik_dev_auth.password_sign_in(text, text) from public;
grant execute on function norvik_dev_auth.password_sign_in(text, text) to service_role;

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
  select guardian_id into v_id from norvik.pcs where id = p_pc_id::uuid;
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
  select p.guardian_id into v_id
    from norvik.checklist_items i join norvik.pcs p on p.id = i.pc_id
   where i.id = p_item_id::uuid;
  if v_id is null then
    raise exception 'no checklist item with the id %', p_item_id;
  end if;
  return v_id;
end
$$;
