-- Notifications: the service queues one for each time request, each event
-- that is evidence of tampering, each PC silent for over an hour while it
-- should be in use, each invitation and each weekly report. Guardians read
-- them in the console; a sender (service role only) takes the mails,
-- batched per guardian, and marks them sent.

alter table norvik.event_types add column notify boolean not null default false;
update norvik.event_types set notify = true
 where name in ('CLOCK_CHANGED', 'TIME_ZONE_CHANGED', 'CLIENT_ENDED_WITHOUT_APPROVAL', 'POLICY_CACHE_UNREADABLE',
                'REGISTRATION_MISSING', 'REGISTRATION_LOST', 'SAFE_BOOT', 'OTHER_ACCOUNT_SIGNED_IN',
                'SESSION_LOGGED_OFF_WITHOUT_CLIENT', 'EXIT_AUTH_THROTTLED',
                'SERVICE_SAW_GAP', 'SERVICE_SAW_CLOCK_SKEW', 'SERVICE_DROPPED_REPORTS');

create table norvik.notifications (
  id bigserial primary key,
  family_id uuid not null references norvik.families (id) on delete cascade,
  -- Null: every member of the family (an invitation: its invitee, by address).
  guardian_id uuid references auth.users (id) on delete cascade,
  kind text not null check (kind in ('time_request', 'tamper', 'offline', 'invitation', 'weekly_report')),
  pc_id uuid references norvik.pcs (id) on delete cascade,
  payload jsonb not null default '{}'::jsonb,
  created_at timestamptz not null default now()
);
create index notifications_family_time_idx on norvik.notifications (family_id, created_at desc);
create index notifications_pc_kind_idx on norvik.notifications (pc_id, kind, created_at desc);

create table norvik.notification_reads (
  notification_id bigint not null references norvik.notifications (id) on delete cascade,
  guardian_id uuid not null references auth.users (id) on delete cascade,
  read_at timestamptz not null default now(),
  primary key (notification_id, guardian_id)
);

-- A mail sent for a notification: to a guardian, or (guardian null) to the
-- address an invitation names.
create table norvik.notification_mails (
  notification_id bigint not null references norvik.notifications (id) on delete cascade,
  guardian_id uuid references auth.users (id) on delete cascade,
  sent_at timestamptz not null default now(),
  unique nulls not distinct (notification_id, guardian_id)
);

-- The kinds a guardian wants by mail; no row: all of them.
create table norvik.notification_settings (
  guardian_id uuid primary key references auth.users (id) on delete cascade,
  mail_kinds text[] not null check (mail_kinds <@ array['time_request', 'tamper', 'offline', 'weekly_report']),
  updated_at timestamptz not null default now()
);

alter table norvik.notifications enable row level security;
alter table norvik.notification_reads enable row level security;
alter table norvik.notification_mails enable row level security;
alter table norvik.notification_settings enable row level security;
revoke all on norvik.notifications, norvik.notification_reads, norvik.notification_mails,
  norvik.notification_settings from public;
revoke all on sequence norvik.notifications_id_seq from public;
do $$
declare r text;
begin
  foreach r in array array['anon', 'authenticated'] loop
    if exists (select 1 from pg_roles where rolname = r) then
      execute format('revoke all on norvik.notifications, norvik.notification_reads, norvik.notification_mails, '
                     'norvik.notification_settings from %I', r);
      execute format('revoke all on sequence norvik.notifications_id_seq from %I', r);
    end if;
  end loop;
end $$;

create or replace function norvik.mail_kinds()
returns text[]
language sql
immutable
set search_path = ''
as $$ select array['time_request', 'tamper', 'offline', 'weekly_report'] $$;

-- --- queueing ---------------------------------------------------------------
create or replace function norvik.queue_notification(p_pc_id uuid, p_kind text, p_payload jsonb)
returns void
language sql
volatile
set search_path = ''
as $$
  insert into norvik.notifications (family_id, kind, pc_id, payload)
  select p.family_id, p_kind, p.id, p_payload from norvik.pcs p where p.id = p_pc_id
$$;

create or replace function norvik.notify_time_request()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  perform norvik.queue_notification(new.pc_id, 'time_request', pg_catalog.jsonb_build_object(
    'requestId', new.id, 'requestDate', pg_catalog.to_char(new.request_date, 'YYYY-MM-DD'),
    'requestedMinutes', new.requested_minutes, 'message', new.message));
  return null;
end
$$;
create trigger time_requests_notify after insert on norvik.time_requests
  for each row execute function norvik.notify_time_request();

create or replace function norvik.notify_tamper_event()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  if exists (select 1 from norvik.event_types t where t.name = new.event_type and t.notify) then
    perform norvik.queue_notification(new.pc_id, 'tamper', pg_catalog.jsonb_build_object(
      'eventId', new.id, 'eventType', new.event_type, 'message', new.message, 'metadata', new.metadata,
      'source', new.source, 'occurredAt', norvik.iso_utc(new.created_at)));
  end if;
  return null;
end
$$;
create trigger policy_events_notify after insert on norvik.policy_events
  for each row execute function norvik.notify_tamper_event();

-- Once per offline period: a PC silent for over an hour while it should be in
-- use, with no offline notification since it was last heard.
create or replace function norvik.queue_offline_notifications(p_at timestamptz default now())
returns integer
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_count integer;
begin
  insert into norvik.notifications (family_id, kind, pc_id, payload)
  select p.family_id, 'offline', p.id, pg_catalog.jsonb_build_object(
           'lastSeenAt', norvik.iso_utc(p.last_seen_at),
           'minutes', pg_catalog.floor(pg_catalog.date_part('epoch', p_at - p.last_seen_at) / 60)::integer)
    from norvik.pcs p
   where p.last_seen_at < p_at - interval '1 hour'
     and norvik.expected_in_use(p, p_at)
     and not exists (select 1 from norvik.notifications n
                      where n.pc_id = p.id and n.kind = 'offline' and n.created_at > p.last_seen_at);
  get diagnostics v_count = row_count;
  return v_count;
end
$$;

create or replace function norvik.queue_invitation_mail(p_invitation norvik.invitations, p_token text)
returns void
language sql
volatile
set search_path = ''
as $$
  insert into norvik.notifications (family_id, kind, payload)
  select p_invitation.family_id, 'invitation', pg_catalog.jsonb_build_object(
           'invitationId', p_invitation.id, 'email', p_invitation.email,
           'link', coalesce(norvik.text_setting('console_url'), '') || '/#/invite/' || p_token,
           'familyName', f.name,
           'invitedBy', (select u.email from auth.users u where u.id = p_invitation.invited_by),
           'expiresAt', norvik.iso_utc(p_invitation.expires_at))
    from norvik.families f where f.id = p_invitation.family_id
$$;

-- --- the guardian's list ------------------------------------------------------
-- What a member sees: their family's notifications since they joined, never
-- an invitation (it carries the invitee's link).
create or replace function norvik.visible_notifications()
returns setof norvik.notifications
language sql
stable
set search_path = ''
as $$
  select n.*
    from norvik.family_members m
    join norvik.notifications n on n.family_id = m.family_id
   where m.guardian_id = norvik.current_guardian()
     and (n.guardian_id is null or n.guardian_id = m.guardian_id)
     and n.kind <> 'invitation'
     and n.created_at >= m.joined_at
$$;

create or replace function public.guardian_list_notifications(p_limit integer default 50)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select coalesce(pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
           'id', n.id, 'kind', n.kind, 'pcId', n.pc_id,
           'pcName', (select p.name from norvik.pcs p where p.id = n.pc_id),
           'payload', n.payload, 'createdAt', norvik.iso_utc(n.created_at),
           'read', exists (select 1 from norvik.notification_reads r
                            where r.notification_id = n.id and r.guardian_id = auth.uid()))
         order by n.created_at desc, n.id desc), '[]'::jsonb)
    from (select * from norvik.visible_notifications() v
           order by v.created_at desc, v.id desc
           limit least(greatest(coalesce(p_limit, 50), 1), 200)) n
$$;

create or replace function public.guardian_unread_notification_count()
returns integer
language sql
stable
security definer
set search_path = ''
as $$
  select pg_catalog.count(*)::integer
    from norvik.visible_notifications() n
   where not exists (select 1 from norvik.notification_reads r
                      where r.notification_id = n.id and r.guardian_id = auth.uid())
$$;

-- Null: every notification the caller sees.
create or replace function public.guardian_mark_notifications_read(p_ids bigint[] default null)
returns integer
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_guardian uuid := norvik.current_guardian();
  v_count integer;
begin
  insert into norvik.notification_reads (notification_id, guardian_id)
  select n.id, v_guardian from norvik.visible_notifications() n
   where p_ids is null or n.id = any (p_ids)
  on conflict do nothing;
  get diagnostics v_count = row_count;
  return v_count;
end
$$;

create or replace function public.guardian_get_notification_settings()
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select pg_catalog.jsonb_build_object(
    'mailKinds', pg_catalog.to_jsonb(coalesce(
      (select s.mail_kinds from norvik.notification_settings s where s.guardian_id = g.id), norvik.mail_kinds())),
    'allKinds', pg_catalog.to_jsonb(norvik.mail_kinds()))
    from (select norvik.current_guardian() as id) g
$$;

create or replace function public.guardian_set_notification_settings(p_mail_kinds text[])
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_guardian uuid := norvik.current_guardian();
  v_kinds text[] := array(select distinct k from pg_catalog.unnest(coalesce(p_mail_kinds, '{}')) k order by k);
begin
  if not (v_kinds <@ norvik.mail_kinds()) then
    raise exception 'INVALID_MAIL_KINDS'
      using detail = 'Mail kinds are time_request, tamper, offline and weekly_report.';
  end if;
  insert into norvik.notification_settings as s (guardian_id, mail_kinds) values (v_guardian, v_kinds)
  on conflict (guardian_id) do update set mail_kinds = excluded.mail_kinds, updated_at = pg_catalog.now();
  return public.guardian_get_notification_settings();
end
$$;

-- --- the sender ------------------------------------------------------------------
-- Mails to send: per guardian, every unsent notification of a kind they want
-- by mail, unread and older than a minute (so a burst goes in one mail); and
-- one mail per open invitation.
create or replace function public.norvik_sender_take_mails(p_limit integer default 50)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  with recipients as (
    select m.guardian_id, m.family_id, m.joined_at, u.email,
           coalesce(s.mail_kinds, norvik.mail_kinds()) as kinds
      from norvik.family_members m
      join auth.users u on u.id = m.guardian_id
      left join norvik.notification_settings s on s.guardian_id = m.guardian_id
  ),
  pending as (
    select r.guardian_id, r.family_id, r.email, n.id, n.kind, n.pc_id, n.payload, n.created_at
      from recipients r
      join norvik.notifications n on n.family_id = r.family_id
     where (n.guardian_id is null or n.guardian_id = r.guardian_id)
       and n.kind = any (r.kinds)
       and n.created_at >= r.joined_at
       and n.created_at <= pg_catalog.now() - interval '60 seconds'
       and not exists (select 1 from norvik.notification_mails x
                        where x.notification_id = n.id and x.guardian_id = r.guardian_id)
       and not exists (select 1 from norvik.notification_reads x
                        where x.notification_id = n.id and x.guardian_id = r.guardian_id)
  ),
  batches as (
    select p.guardian_id, p.email, p.family_id, pg_catalog.min(p.created_at) as first_at,
           pg_catalog.jsonb_agg(p.id order by p.created_at, p.id) as ids,
           pg_catalog.jsonb_agg(distinct p.kind) as kinds,
           pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
             'id', p.id, 'kind', p.kind, 'pcId', p.pc_id,
             'pcName', (select c.name from norvik.pcs c where c.id = p.pc_id),
             'payload', p.payload, 'createdAt', norvik.iso_utc(p.created_at)) order by p.created_at, p.id) as items
      from pending p
     group by p.guardian_id, p.email, p.family_id
    union all
    select null, n.payload ->> 'email', n.family_id, n.created_at,
           pg_catalog.jsonb_build_array(n.id), pg_catalog.jsonb_build_array('invitation'),
           pg_catalog.jsonb_build_array(pg_catalog.jsonb_build_object(
             'id', n.id, 'kind', n.kind, 'pcId', null, 'pcName', null,
             'payload', n.payload, 'createdAt', norvik.iso_utc(n.created_at)))
      from norvik.notifications n
      join norvik.invitations i on i.id = (n.payload ->> 'invitationId')::uuid
     where n.kind = 'invitation'
       and i.accepted_at is null and i.expires_at > pg_catalog.now()
       and not exists (select 1 from norvik.notification_mails x where x.notification_id = n.id)
  )
  select coalesce(pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
           'notificationIds', b.ids, 'guardianId', b.guardian_id, 'email', b.email,
           'language', f.language,
           'timeZone', coalesce(norvik.family_time_zone(f.id), 'Asia/Seoul'),
           'kinds', b.kinds, 'items', b.items) order by b.first_at), '[]'::jsonb)
    from (select * from batches order by first_at limit least(greatest(coalesce(p_limit, 50), 1), 500)) b
    join norvik.families f on f.id = b.family_id
$$;

-- Marks a batch sent to a guardian (null: the invitation's address). An
-- invitation's link is dropped once mailed: only the invitee holds it.
create or replace function public.norvik_sender_mark_sent(p_notification_ids bigint[], p_guardian_id uuid default null)
returns integer
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_count integer;
begin
  if p_guardian_id is null then
    insert into norvik.notification_mails (notification_id, guardian_id)
    select n.id, null from norvik.notifications n
     where n.id = any (p_notification_ids) and n.kind = 'invitation'
    on conflict do nothing;
    get diagnostics v_count = row_count;
    update norvik.notifications n set payload = n.payload - 'link'
     where n.id = any (p_notification_ids) and n.kind = 'invitation';
  else
    insert into norvik.notification_mails (notification_id, guardian_id)
    select n.id, p_guardian_id
      from norvik.notifications n
      join norvik.family_members m on m.family_id = n.family_id and m.guardian_id = p_guardian_id
     where n.id = any (p_notification_ids) and n.kind <> 'invitation'
    on conflict do nothing;
    get diagnostics v_count = row_count;
  end if;
  return v_count;
end
$$;

revoke all on function norvik.mail_kinds(), norvik.queue_notification(uuid, text, jsonb), norvik.notify_time_request(),
  norvik.notify_tamper_event(), norvik.queue_offline_notifications(timestamptz),
  norvik.queue_invitation_mail(norvik.invitations, text), norvik.visible_notifications() from public;

do $$
declare
  f text;
  r text;
begin
  foreach f in array array[
    'public.guardian_list_notifications(integer)',
    'public.guardian_unread_notification_count()',
    'public.guardian_mark_notifications_read(bigint[])',
    'public.guardian_get_notification_settings()',
    'public.guardian_set_notification_settings(text[])'
  ] loop
    execute format('revoke all on function %s from public', f);
    foreach r in array array['anon', 'authenticated', 'service_role'] loop
      if exists (select 1 from pg_roles where rolname = r) then
        execute format('revoke all on function %s from %I', f, r);
      end if;
    end loop;
    execute format('grant execute on function %s to authenticated', f);
  end loop;

  -- The mail sender holds the service role's key; nobody else reaches these.
  foreach f in array array[
    'public.norvik_sender_take_mails(integer)',
    'public.norvik_sender_mark_sent(bigint[], uuid)'
  ] loop
    execute format('revoke all on function %s from public', f);
    foreach r in array array['anon', 'authenticated', 'service_role'] loop
      if exists (select 1 from pg_roles where rolname = r) then
        execute format('revoke all on function %s from %I', f, r);
      end if;
    end loop;
    if exists (select 1 from pg_roles where rolname = 'service_role') then
      execute format('grant execute on function %s to service_role', f);
    end if;
  end loop;

  if exists (select 1 from pg_extension where extname = 'pg_cron') then
    perform cron.schedule('norvik-offline-notifications', '*/5 * * * *', 'select norvik.queue_offline_notifications()');
  end if;
end $$;
