-- A second guardian: a member invites an adult by e-mail; the invitee, signed
-- in with that address, accepts with the token from the mail and joins the
-- family. Either member can remove the other; the last cannot leave.
--
-- The token is shown once, in the mail; only its hash is kept. The mail goes
-- through the notification queue (a later migration makes the queue and
-- replaces norvik.queue_invitation_mail).

-- Settings that are texts (the console's address for links in mails).
alter table norvik.settings alter column value drop not null;
alter table norvik.settings add column text_value text;
alter table norvik.settings add constraint settings_has_value check (value is not null or text_value is not null);
insert into norvik.settings (name, text_value, description) values
  ('console_url', 'http://127.0.0.1:5173', 'The guardian console''s address, for links in mails (no trailing slash).')
on conflict (name) do nothing;

create or replace function norvik.text_setting(p_name text)
returns text
language sql
stable
set search_path = ''
as $$
  select s.text_value from norvik.settings s where s.name = p_name
$$;

create table norvik.invitations (
  id uuid primary key default gen_random_uuid(),
  family_id uuid not null references norvik.families (id) on delete cascade,
  email text not null check (email = lower(email) and length(email) between 3 and 254),
  token_hash bytea not null unique check (length(token_hash) = 32),
  invited_by uuid references auth.users (id) on delete set null,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null,
  accepted_at timestamptz,
  accepted_by uuid references auth.users (id) on delete set null
);
create index invitations_family_idx on norvik.invitations (family_id);
-- One open invitation per address and family; a new one replaces it.
create unique index invitations_open_idx on norvik.invitations (family_id, email) where accepted_at is null;
alter table norvik.invitations enable row level security;
revoke all on norvik.invitations from public;
do $$
declare r text;
begin
  foreach r in array array['anon', 'authenticated'] loop
    if exists (select 1 from pg_roles where rolname = r) then
      execute format('revoke all on norvik.invitations from %I', r);
    end if;
  end loop;
end $$;

create or replace function norvik.invitation_token_hash(p_token text)
returns bytea
language sql
immutable
set search_path = ''
as $$
  select pg_catalog.sha256(pg_catalog.convert_to('norvik/invitation/' || coalesce(p_token, ''), 'UTF8'))
$$;

-- Replaced by the notifications migration, which queues the mail.
create or replace function norvik.queue_invitation_mail(p_invitation norvik.invitations, p_token text)
returns void
language plpgsql
volatile
set search_path = ''
as $$
begin
end
$$;

create or replace function public.guardian_get_family()
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_guardian uuid := norvik.current_guardian();
  v_family_id uuid := norvik.current_family();
  v_family norvik.families;
begin
  -- A family made just now is seen by this statement, not by one that makes it.
  select * into v_family from norvik.families f where f.id = v_family_id;
  return pg_catalog.jsonb_build_object(
    'id', v_family.id,
    'name', v_family.name,
    'language', v_family.language,
    'members', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
               'guardianId', m.guardian_id, 'email', u.email,
               'joinedAt', norvik.iso_utc(m.joined_at), 'isSelf', m.guardian_id = v_guardian)
             order by m.joined_at, m.guardian_id)
        from norvik.family_members m
        left join auth.users u on u.id = m.guardian_id
       where m.family_id = v_family.id), '[]'::jsonb),
    'invitations', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
               'id', i.id, 'email', i.email,
               'createdAt', norvik.iso_utc(i.created_at), 'expiresAt', norvik.iso_utc(i.expires_at))
             order by i.created_at, i.id)
        from norvik.invitations i
       where i.family_id = v_family.id and i.accepted_at is null and i.expires_at > pg_catalog.now()), '[]'::jsonb));
end
$$;

create or replace function public.guardian_invite(p_email text)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_guardian uuid := norvik.current_guardian();
  v_family uuid := norvik.current_family();
  v_email text := pg_catalog.lower(pg_catalog.btrim(coalesce(p_email, '')));
  v_token text := pg_catalog.encode(extensions.gen_random_bytes(32), 'hex');
  v_invitation norvik.invitations;
begin
  if v_email !~ '^[^@\s]+@[^@\s]+\.[^@\s]+$' or pg_catalog.length(v_email) > 254 then
    raise exception 'INVALID_EMAIL' using detail = 'Give one e-mail address.';
  end if;
  if exists (select 1 from norvik.family_members m join auth.users u on u.id = m.guardian_id
              where m.family_id = v_family and pg_catalog.lower(u.email) = v_email) then
    raise exception 'ALREADY_MEMBER' using detail = 'This address already belongs to a guardian of the family.';
  end if;
  -- Members invite one at a time, so the count cannot be raced past.
  perform 1 from norvik.families f where f.id = v_family for update;
  delete from norvik.invitations i where i.family_id = v_family and i.email = v_email and i.accepted_at is null;
  if (select pg_catalog.count(*) from norvik.invitations i
       where i.family_id = v_family and i.accepted_at is null and i.expires_at > pg_catalog.now()) >= 20 then
    raise exception 'TOO_MANY_INVITATIONS' using detail = 'A family may have 20 open invitations; cancel one first.';
  end if;
  insert into norvik.invitations (family_id, email, token_hash, invited_by, expires_at)
  values (v_family, v_email, norvik.invitation_token_hash(v_token), v_guardian, pg_catalog.now() + interval '7 days')
  returning * into v_invitation;
  perform norvik.queue_invitation_mail(v_invitation, v_token);
  perform norvik.record_action(v_family, null, 'MEMBER_INVITED', pg_catalog.jsonb_build_object('email', v_email));
  return pg_catalog.jsonb_build_object('invitationId', v_invitation.id, 'expiresAt', norvik.iso_utc(v_invitation.expires_at));
end
$$;

create or replace function public.guardian_cancel_invitation(p_invitation_id uuid)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_family uuid := norvik.caller_family();
  v_email text;
begin
  delete from norvik.invitations i
   where i.id = p_invitation_id and i.family_id = v_family and i.accepted_at is null
  returning i.email into v_email;
  if v_email is null then
    raise exception 'INVITATION_NOT_FOUND' using detail = 'No open invitation with this id in the family.';
  end if;
  perform norvik.record_action(v_family, null, 'INVITATION_CANCELLED', pg_catalog.jsonb_build_object('email', v_email));
end
$$;

-- The caller joins the inviting family. Anyone signed in (not anonymously)
-- with the invited, confirmed address may accept: the invitation is the
-- family's word for them. A family the caller leaves behind must be empty
-- (no PCs, no other member) and is deleted; otherwise they leave it first.
create or replace function public.guardian_accept_invitation(p_token text)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_uid uuid := auth.uid();
  v_claims jsonb := coalesce(nullif(pg_catalog.current_setting('request.jwt.claims', true), '')::jsonb, '{}'::jsonb);
  v_user record;
  v_invitation norvik.invitations;
  v_old uuid;
begin
  if v_uid is null then
    raise exception 'NOT_AUTHENTICATED' using detail = 'Sign in first.';
  end if;
  select u.email, u.email_confirmed_at into v_user from auth.users u where u.id = v_uid;
  if coalesce(v_claims ->> 'is_anonymous', 'false') <> 'false' or v_user.email is null
     or v_user.email_confirmed_at is null then
    raise exception 'NOT_A_GUARDIAN' using detail = 'Sign in with a confirmed e-mail address.';
  end if;
  select * into v_invitation from norvik.invitations i
   where i.token_hash = norvik.invitation_token_hash(p_token) for update;
  if v_invitation.id is null or v_invitation.accepted_at is not null then
    raise exception 'INVITATION_NOT_FOUND' using detail = 'The invitation is unknown, cancelled or already accepted.';
  end if;
  if v_invitation.expires_at <= pg_catalog.now() then
    raise exception 'INVITATION_EXPIRED' using detail = 'Ask for a new invitation.';
  end if;
  if pg_catalog.lower(v_user.email) <> v_invitation.email then
    raise exception 'INVITATION_EMAIL_MISMATCH' using detail = 'Sign in with the address the invitation was sent to.';
  end if;

  perform pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtextextended('norvik.family/' || v_uid::text, 0));
  select m.family_id into v_old from norvik.family_members m where m.guardian_id = v_uid;
  if v_old is not null and v_old <> v_invitation.family_id then
    if exists (select 1 from norvik.pcs p where p.family_id = v_old)
       or exists (select 1 from norvik.family_members m where m.family_id = v_old and m.guardian_id <> v_uid) then
      raise exception 'LEAVE_FAMILY_FIRST'
        using detail = 'Your own family has PCs or other guardians; leave it before joining another.';
    end if;
    delete from norvik.families f where f.id = v_old;
  end if;
  insert into norvik.guardians (user_id) values (v_uid) on conflict do nothing;
  insert into norvik.family_members (family_id, guardian_id) values (v_invitation.family_id, v_uid)
  on conflict do nothing;
  update norvik.invitations set accepted_at = pg_catalog.now(), accepted_by = v_uid where id = v_invitation.id;
  perform norvik.record_action(v_invitation.family_id, null, 'MEMBER_JOINED', pg_catalog.jsonb_build_object('email', v_user.email));
  return pg_catalog.jsonb_build_object('familyId', v_invitation.family_id);
end
$$;

-- Removes a member of the caller's family; the caller removing themselves
-- leaves. The family always keeps one guardian.
create or replace function public.guardian_remove_member(p_guardian_id uuid)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_family uuid := norvik.caller_family();
  v_email text;
begin
  perform 1 from norvik.families f where f.id = v_family for update;
  if not exists (select 1 from norvik.family_members m where m.family_id = v_family and m.guardian_id = p_guardian_id) then
    raise exception 'MEMBER_NOT_FOUND' using detail = 'No such guardian in the family.';
  end if;
  if (select pg_catalog.count(*) from norvik.family_members m where m.family_id = v_family) <= 1 then
    raise exception 'LAST_GUARDIAN' using detail = 'The last guardian of a family cannot leave it.';
  end if;
  select u.email into v_email from auth.users u where u.id = p_guardian_id;
  delete from norvik.family_members m where m.family_id = v_family and m.guardian_id = p_guardian_id;
  perform norvik.record_action(v_family, null,
    case when p_guardian_id = auth.uid() then 'MEMBER_LEFT' else 'MEMBER_REMOVED' end,
    pg_catalog.jsonb_build_object('email', v_email));
end
$$;

revoke all on function norvik.text_setting(text), norvik.invitation_token_hash(text),
  norvik.queue_invitation_mail(norvik.invitations, text) from public;

do $$
declare
  f text;
  r text;
begin
  foreach f in array array[
    'public.guardian_get_family()',
    'public.guardian_invite(text)',
    'public.guardian_cancel_invitation(uuid)',
    'public.guardian_accept_invitation(text)',
    'public.guardian_remove_member(uuid)'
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
