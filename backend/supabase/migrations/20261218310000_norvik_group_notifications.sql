-- The guardian is told of program groups: a group's time used up, a blocked
-- program or site opened or ended, a renamed program found, the lock back
-- after the always-allowed programs. One notification per PC, event and group
-- (or program) an hour: a child who starts a blocked game a hundred times
-- makes one, not a hundred.

alter table norvik.notifications drop constraint notifications_kind_check;
alter table norvik.notifications add constraint notifications_kind_check
  check (kind in ('time_request', 'tamper', 'offline', 'invitation', 'weekly_report', 'program_group'));
alter table norvik.notification_settings drop constraint notification_settings_mail_kinds_check;
alter table norvik.notification_settings add constraint notification_settings_mail_kinds_check
  check (mail_kinds <@ array['time_request', 'tamper', 'offline', 'weekly_report', 'program_group']);

create or replace function norvik.mail_kinds()
returns text[]
language sql
immutable
set search_path = ''
as $$ select array['time_request', 'tamper', 'offline', 'weekly_report', 'program_group'] $$;

create or replace function norvik.group_event_types()
returns text[]
language sql
immutable
set search_path = ''
as $$ select array['PROGRAM_GROUP_LIMIT_REACHED', 'PROGRAM_BLOCKED', 'PROGRAM_ENDED', 'PROGRAM_RENAMED_MATCH',
                   'ALWAYS_ALLOWED_LOCK_BACK'] $$;

-- The names in the notification are the service's where it has them; what
-- the PC sent is cut to the lengths the groups allow, never taken whole.
create or replace function norvik.notify_group_event()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
declare
  m jsonb := coalesce(new.metadata, '{}'::jsonb);
  v_group_id uuid;
  v_group_name text;
  v_program text := pg_catalog.left(nullif(m ->> 'program', ''), 260);
  v_site text := pg_catalog.left(nullif(m ->> 'site', ''), 253);
  v_key text;
begin
  if not (new.event_type = any (norvik.group_event_types())) then
    return null;
  end if;
  -- Only the end of a blocked program is news; one of a used-up group follows its "used up".
  if new.event_type = 'PROGRAM_ENDED' and m ->> 'reason' is distinct from 'blocked' then
    return null;
  end if;
  if (m ->> 'groupId') ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
    select g.id, g.name into v_group_id, v_group_name
      from norvik.program_groups g where g.id = (m ->> 'groupId')::uuid and g.pc_id = new.pc_id;
  end if;
  if new.event_type <> 'ALWAYS_ALLOWED_LOCK_BACK' and v_group_id is null then
    v_group_name := pg_catalog.left(nullif(m ->> 'groupName', ''), 40);
  end if;
  v_key := new.event_type || ':' || coalesce(v_group_id::text, v_group_name, v_program, v_site, '');
  if exists (select 1 from norvik.notifications n
              where n.pc_id = new.pc_id and n.kind = 'program_group'
                and n.payload ->> 'key' = v_key
                and n.created_at > pg_catalog.now() - interval '1 hour') then
    return null;
  end if;
  perform norvik.queue_notification(new.pc_id, 'program_group', pg_catalog.jsonb_strip_nulls(pg_catalog.jsonb_build_object(
    'key', v_key, 'eventId', new.id, 'eventType', new.event_type,
    'groupId', v_group_id, 'groupName', v_group_name, 'program', v_program, 'site', v_site,
    'reason', pg_catalog.left(m ->> 'reason', 40),
    'occurredAt', norvik.iso_utc(new.created_at))));
  return null;
end
$$;
create trigger policy_events_notify_group after insert on norvik.policy_events
  for each row execute function norvik.notify_group_event();

revoke all on function norvik.group_event_types(), norvik.notify_group_event() from public;

-- Refused kinds are named as they now are.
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
      using detail = 'Mail kinds are time_request, tamper, offline, weekly_report and program_group.';
  end if;
  insert into norvik.notification_settings as s (guardian_id, mail_kinds) values (v_guardian, v_kinds)
  on conflict (guardian_id) do update set mail_kinds = excluded.mail_kinds, updated_at = pg_catalog.now();
  return public.guardian_get_notification_settings();
end
$$;
