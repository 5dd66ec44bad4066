-- Rules per program and per site: a guardian puts programs (by executable
-- file name) and sites (by host name) of a PC into named groups, and gives
-- each group a daily limit per weekday, "always allowed" or "blocked". The
-- client counts foreground seconds per group and reports them here, once per
-- request id and never more than a day holds; the PC's state serves the
-- groups and today's count, so a reinstalled client resumes from it.
--
-- Limits are kept when a group's mode changes, so switching a group to
-- "blocked" for a week and back restores its limits; only a "limit" group
-- serves them.

create table norvik.program_groups (
  id uuid primary key default gen_random_uuid(),
  pc_id uuid not null references norvik.pcs (id) on delete cascade,
  name text not null check (pg_catalog.char_length(name) between 1 and 40),
  mode text not null default 'limit' check (mode in ('limit', 'always', 'blocked')),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (pc_id, name)
);

create table norvik.program_group_limits (
  group_id uuid not null references norvik.program_groups (id) on delete cascade,
  weekday smallint not null check (weekday between 0 and 6),
  daily_limit_minutes integer not null check (daily_limit_minutes between 0 and 1440),
  primary key (group_id, weekday)
);

-- A program or site belongs to at most one group of a PC, so the client never
-- has to choose between two rules for the same window.
create table norvik.program_group_members (
  group_id uuid not null references norvik.program_groups (id) on delete cascade,
  pc_id uuid not null references norvik.pcs (id) on delete cascade,
  kind text not null check (kind in ('program', 'site')),
  value text not null check (pg_catalog.char_length(value) between 1 and 260),
  created_at timestamptz not null default now(),
  primary key (group_id, kind, value),
  unique (pc_id, kind, value)
);

create table norvik.program_group_usage (
  group_id uuid not null references norvik.program_groups (id) on delete cascade,
  pc_id uuid not null references norvik.pcs (id) on delete cascade,
  usage_date date not null,
  used_seconds integer not null default 0 check (used_seconds between 0 and 86400),
  updated_at timestamptz not null default now(),
  primary key (group_id, usage_date)
);
create index program_group_usage_pc_date_idx on norvik.program_group_usage (pc_id, usage_date);
create index program_group_usage_date_idx on norvik.program_group_usage (usage_date);

alter table norvik.program_groups enable row level security;
alter table norvik.program_group_limits enable row level security;
alter table norvik.program_group_members enable row level security;
alter table norvik.program_group_usage enable row level security;
revoke all on norvik.program_groups, norvik.program_group_limits, norvik.program_group_members,
  norvik.program_group_usage from public;
do $$
declare r text;
begin
  foreach r in array array['anon', 'authenticated'] loop
    if exists (select 1 from pg_roles where rolname = r) then
      execute format('revoke all on norvik.program_groups, norvik.program_group_limits, '
                     'norvik.program_group_members, norvik.program_group_usage from %I', r);
    end if;
  end loop;
end $$;

insert into norvik.settings (name, value, description) values
  ('program_groups_per_pc', 50, 'Program groups a PC may have.'),
  ('program_group_members', 200, 'Programs and sites one program group may hold.')
on conflict (name) do nothing;

insert into norvik.event_types (name, source, description) values
  ('PROGRAM_GROUP_LIMIT_REACHED', 'device', 'A program group''s minutes for the day were used up.'),
  ('PROGRAM_BLOCKED', 'device', 'A program or site of a blocked group came to the foreground.'),
  ('PROGRAM_ENDED', 'device', 'The client ended a program of a used-up or blocked group.'),
  ('PROGRAM_RENAMED_MATCH', 'device', 'A renamed executable was matched to a group by its version information.')
on conflict (name) do nothing;

-- --- values ----------------------------------------------------------------
-- A program is named by its executable file name, a site by its host name;
-- both in lower case, so the client compares them as they are. A path is cut
-- to its file name and "www." is dropped from a host (a site member matches
-- its subdomains anyway).
create or replace function norvik.program_member_value(p_kind text, p_value text)
returns text
language plpgsql
immutable
set search_path = ''
as $$
declare
  v text := pg_catalog.lower(pg_catalog.btrim(coalesce(p_value, '')));
begin
  if p_kind = 'program' then
    v := pg_catalog.regexp_replace(v, '^.*[\\/]', '');
    if v = '' or pg_catalog.char_length(v) > 260 or v ~ '[*?"<>|:[:cntrl:]]' or v in ('.', '..') then
      raise exception 'INVALID_PROGRAM_MEMBER'
        using detail = 'A program is an executable file name such as minecraft.exe (at most 260 characters).';
    end if;
  elsif p_kind = 'site' then
    v := pg_catalog.regexp_replace(v, '^[a-z][a-z0-9+.-]*://', '');
    v := pg_catalog.regexp_replace(v, '[/:?#].*$', '');
    v := pg_catalog.rtrim(v, '.');
    v := pg_catalog.regexp_replace(v, '^www\.', '');
    if pg_catalog.char_length(v) > 253
       or v !~ '^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?(\.[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?)*$' then
      raise exception 'INVALID_SITE_MEMBER'
        using detail = 'A site is a host name such as youtube.com (at most 253 characters).';
    end if;
  else
    raise exception 'INVALID_MEMBER_KIND' using detail = 'p_kind must be program or site.';
  end if;
  return v;
end
$$;

create or replace function norvik.program_group_name(p_name text)
returns text
language plpgsql
immutable
set search_path = ''
as $$
declare
  v text := pg_catalog.btrim(pg_catalog.regexp_replace(coalesce(p_name, ''), '[[:cntrl:]]', '', 'g'));
begin
  if pg_catalog.char_length(v) not between 1 and 40 then
    raise exception 'INVALID_GROUP_NAME' using detail = 'A group name has 1 to 40 characters.';
  end if;
  return v;
end
$$;

create or replace function norvik.program_group_mode(p_mode text)
returns text
language plpgsql
immutable
set search_path = ''
as $$
begin
  if p_mode is null or p_mode not in ('limit', 'always', 'blocked') then
    raise exception 'INVALID_GROUP_MODE' using detail = 'p_mode must be limit, always or blocked.';
  end if;
  return p_mode;
end
$$;

-- --- what is served ----------------------------------------------------------
-- One group as the client and the console read it. The client gets limits
-- only for a "limit" group; the console gets them whatever the mode.
create or replace function norvik.program_group_json(p_group norvik.program_groups, p_all_limits boolean)
returns jsonb
language plpgsql
stable
set search_path = ''
as $$
begin
  -- PL/pgSQL keeps its plan per connection; an SQL function with its own search path is planned on every call.
  return pg_catalog.jsonb_build_object(
    'id', p_group.id,
    'name', p_group.name,
    'mode', p_group.mode,
    'limits', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
               'weekday', l.weekday, 'daily_limit_minutes', l.daily_limit_minutes) order by l.weekday)
        from norvik.program_group_limits l
       where l.group_id = p_group.id and (p_all_limits or p_group.mode = 'limit')), '[]'::jsonb),
    'members', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object('kind', m.kind, 'value', m.value)
             order by m.kind, m.value)
        from norvik.program_group_members m where m.group_id = p_group.id), '[]'::jsonb));
end
$$;

create or replace function norvik.program_groups_json(p_pc_id uuid, p_all_limits boolean)
returns jsonb
language plpgsql
stable
set search_path = ''
as $$
begin
  return (select coalesce(pg_catalog.jsonb_agg(norvik.program_group_json(g, p_all_limits) order by g.name, g.id), '[]'::jsonb)
            from norvik.program_groups g where g.pc_id = p_pc_id);
end
$$;

-- The state as before, with the PC's groups and the day's per-group count
-- added. The earlier procedure stays as the base: it authorizes the device
-- and settles the state's date, which the added members follow.
alter function public.get_client_state(uuid, text, date, text) rename to client_state_base;
alter function public.client_state_base(uuid, text, date, text) set schema norvik;
revoke all on function norvik.client_state_base(uuid, text, date, text) from public;
do $$
declare r text;
begin
  foreach r in array array['anon', 'authenticated', 'service_role'] loop
    if exists (select 1 from pg_roles where rolname = r) then
      execute format('revoke all on function norvik.client_state_base(uuid, text, date, text) from %I', r);
    end if;
  end loop;
end $$;

create function public.get_client_state(p_pc_id uuid, p_machine_id text, p_target_date date, p_hardware_id text default null)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_state jsonb := norvik.client_state_base(p_pc_id, p_machine_id, p_target_date, p_hardware_id);
  v_date date := (v_state #>> '{usageDaily,usage_date}')::date;
begin
  return v_state || pg_catalog.jsonb_build_object(
    'programGroups', norvik.program_groups_json(p_pc_id, false),
    'programUsage', coalesce((
      select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
               'group_id', u.group_id,
               'usage_date', pg_catalog.to_char(u.usage_date, 'YYYY-MM-DD'),
               'used_seconds', u.used_seconds) order by u.group_id)
        from norvik.program_group_usage u
       where u.pc_id = p_pc_id and u.usage_date = v_date), '[]'::jsonb));
end
$$;

-- --- the device's count --------------------------------------------------------
create function public.client_increment_group_usage(p_pc_id uuid, p_machine_id text, p_usage_date date, p_group_id uuid,
  p_seconds integer, p_request_id uuid default null, p_hardware_id text default null)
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
  if p_seconds is null or p_seconds < 1 or p_seconds > 900 then
    raise exception 'INVALID_SECONDS' using detail = 'p_seconds must be 1 to 900.';
  end if;
  if not exists (select 1 from norvik.program_groups g where g.id = p_group_id and g.pc_id = v_pc.id) then
    raise exception 'PROGRAM_GROUP_NOT_FOUND' using detail = 'The program group does not belong to this PC.';
  end if;
  if not norvik.claim_request(v_pc.id, p_request_id) then
    return;
  end if;
  -- Reports of the same day add up; a day never holds more seconds than it
  -- has. The excess is dropped rather than refused, so a report that
  -- crosses the line is not retried without end.
  insert into norvik.program_group_usage as u (group_id, pc_id, usage_date, used_seconds)
  values (p_group_id, v_pc.id, p_usage_date, p_seconds)
  on conflict (group_id, usage_date)
  do update set used_seconds = least(u.used_seconds + excluded.used_seconds, 86400),
                updated_at = pg_catalog.now();
end
$$;

-- --- guardian procedures, for the caller's family -------------------------------
-- The group, locked for the change, when its PC belongs to the caller's family.
create or replace function norvik.guardian_program_group(p_group_id uuid)
returns norvik.program_groups
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_group norvik.program_groups;
begin
  select g.* into v_group
    from norvik.program_groups g join norvik.pcs p on p.id = g.pc_id
   where g.id = p_group_id and p.family_id = norvik.caller_family()
     for update of g;
  if v_group.id is null then
    raise exception 'PROGRAM_GROUP_NOT_FOUND'
      using detail = 'No program group with this id is on a PC of the signed-in guardian''s family.';
  end if;
  return v_group;
end
$$;

create or replace function public.guardian_list_program_groups(p_pc_id uuid)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  select norvik.program_groups_json((norvik.guardian_pc(p_pc_id)).id, true)
$$;

create or replace function public.guardian_create_program_group(p_pc_id uuid, p_name text, p_mode text default 'limit')
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.guardian_pc(p_pc_id);
  v_name text := norvik.program_group_name(p_name);
  v_mode text := norvik.program_group_mode(coalesce(p_mode, 'limit'));
  v_group norvik.program_groups;
begin
  -- Serialises this PC's new groups, so two at once cannot pass the count.
  perform 1 from norvik.pcs p where p.id = v_pc.id for update;
  if (select pg_catalog.count(*) from norvik.program_groups g where g.pc_id = v_pc.id)
     >= norvik.setting('program_groups_per_pc') then
    raise exception 'TOO_MANY_PROGRAM_GROUPS'
      using detail = pg_catalog.format('A PC has at most %s program groups.', norvik.setting('program_groups_per_pc'));
  end if;
  begin
    insert into norvik.program_groups (pc_id, name, mode) values (v_pc.id, v_name, v_mode) returning * into v_group;
  exception when unique_violation then
    raise exception 'PROGRAM_GROUP_NAME_TAKEN' using detail = 'This PC already has a program group of this name.';
  end;
  perform norvik.record_pc_action(v_pc.id, 'PROGRAM_GROUP_CREATED',
    pg_catalog.jsonb_build_object('name', v_name, 'mode', v_mode));
  return norvik.program_group_json(v_group, true);
end
$$;

create or replace function public.guardian_rename_program_group(p_group_id uuid, p_name text)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_group norvik.program_groups := norvik.guardian_program_group(p_group_id);
  v_name text := norvik.program_group_name(p_name);
begin
  begin
    update norvik.program_groups set name = v_name, updated_at = pg_catalog.now()
     where id = v_group.id returning * into v_group;
  exception when unique_violation then
    raise exception 'PROGRAM_GROUP_NAME_TAKEN' using detail = 'This PC already has a program group of this name.';
  end;
  perform norvik.record_pc_action(v_group.pc_id, 'PROGRAM_GROUP_RENAMED', pg_catalog.jsonb_build_object('name', v_name));
  return norvik.program_group_json(v_group, true);
end
$$;

create or replace function public.guardian_delete_program_group(p_group_id uuid)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_group norvik.program_groups := norvik.guardian_program_group(p_group_id);
begin
  delete from norvik.program_groups where id = v_group.id;
  perform norvik.record_pc_action(v_group.pc_id, 'PROGRAM_GROUP_DELETED', pg_catalog.jsonb_build_object('name', v_group.name));
end
$$;

create or replace function public.guardian_set_program_group_mode(p_group_id uuid, p_mode text)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_group norvik.program_groups := norvik.guardian_program_group(p_group_id);
  v_mode text := norvik.program_group_mode(p_mode);
begin
  update norvik.program_groups set mode = v_mode, updated_at = pg_catalog.now()
   where id = v_group.id returning * into v_group;
  perform norvik.record_pc_action(v_group.pc_id, 'PROGRAM_GROUP_MODE_SET',
    pg_catalog.jsonb_build_object('name', v_group.name, 'mode', v_mode));
  return norvik.program_group_json(v_group, true);
end
$$;

-- Replaces the group's limits: a list of {weekday, daily_limit_minutes}, at
-- most one per weekday; a weekday left out has no group limit.
create or replace function public.guardian_set_program_group_limits(p_group_id uuid, p_limits jsonb)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_group norvik.program_groups := norvik.guardian_program_group(p_group_id);
  v_limits jsonb := coalesce(p_limits, '[]'::jsonb);
  v_item jsonb;
  v_weekday integer;
  v_minutes integer;
begin
  if pg_catalog.jsonb_typeof(v_limits) <> 'array' or pg_catalog.jsonb_array_length(v_limits) > 7 then
    raise exception 'INVALID_LIMITS' using detail = 'p_limits must be a JSON list of at most 7 weekdays.';
  end if;
  delete from norvik.program_group_limits where group_id = v_group.id;
  for v_item in select pg_catalog.jsonb_array_elements(v_limits) loop
    begin
      v_weekday := (v_item ->> 'weekday')::integer;
      v_minutes := (v_item ->> 'daily_limit_minutes')::integer;
    exception when others then
      raise exception 'INVALID_LIMITS' using detail = 'A limit is {weekday, daily_limit_minutes}: ' || v_item::text;
    end;
    if v_weekday is null or v_weekday not between 0 and 6 then
      raise exception 'INVALID_WEEKDAY' using detail = 'weekday must be 0 (Sunday) to 6 (Saturday).';
    end if;
    if v_minutes is null or v_minutes not between 0 and 1440 then
      raise exception 'INVALID_DAILY_LIMIT' using detail = 'daily_limit_minutes must be 0 to 1440.';
    end if;
    begin
      insert into norvik.program_group_limits (group_id, weekday, daily_limit_minutes)
      values (v_group.id, v_weekday, v_minutes);
    exception when unique_violation then
      raise exception 'INVALID_LIMITS' using detail = pg_catalog.format('weekday %s is given twice.', v_weekday);
    end;
  end loop;
  update norvik.program_groups set updated_at = pg_catalog.now() where id = v_group.id returning * into v_group;
  perform norvik.record_pc_action(v_group.pc_id, 'PROGRAM_GROUP_LIMITS_SET',
    pg_catalog.jsonb_build_object('name', v_group.name, 'limits', v_limits));
  return norvik.program_group_json(v_group, true);
end
$$;

create or replace function public.guardian_add_program_group_member(p_group_id uuid, p_kind text, p_value text)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_group norvik.program_groups := norvik.guardian_program_group(p_group_id);
  v_value text := norvik.program_member_value(p_kind, p_value);
  v_holder norvik.program_groups;
begin
  select g.* into v_holder
    from norvik.program_group_members m join norvik.program_groups g on g.id = m.group_id
   where m.pc_id = v_group.pc_id and m.kind = p_kind and m.value = v_value;
  if v_holder.id = v_group.id then
    return norvik.program_group_json(v_group, true);
  end if;
  if v_holder.id is not null then
    raise exception 'PROGRAM_MEMBER_IN_OTHER_GROUP'
      using detail = pg_catalog.format('%s is already in the group %s.', v_value, v_holder.name);
  end if;
  if (select pg_catalog.count(*) from norvik.program_group_members m where m.group_id = v_group.id)
     >= norvik.setting('program_group_members') then
    raise exception 'TOO_MANY_PROGRAM_MEMBERS'
      using detail = pg_catalog.format('A program group holds at most %s programs and sites.',
                                       norvik.setting('program_group_members'));
  end if;
  begin
    insert into norvik.program_group_members (group_id, pc_id, kind, value) values (v_group.id, v_group.pc_id, p_kind, v_value);
  exception when unique_violation then
    -- Another group of the PC took it at the same moment.
    raise exception 'PROGRAM_MEMBER_IN_OTHER_GROUP' using detail = pg_catalog.format('%s is already in a group.', v_value);
  end;
  perform norvik.record_pc_action(v_group.pc_id, 'PROGRAM_GROUP_MEMBER_ADDED',
    pg_catalog.jsonb_build_object('name', v_group.name, 'kind', p_kind, 'value', v_value));
  return norvik.program_group_json(v_group, true);
end
$$;

create or replace function public.guardian_remove_program_group_member(p_group_id uuid, p_kind text, p_value text)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_group norvik.program_groups := norvik.guardian_program_group(p_group_id);
  v_value text := norvik.program_member_value(p_kind, p_value);
begin
  delete from norvik.program_group_members m where m.group_id = v_group.id and m.kind = p_kind and m.value = v_value;
  if found then
    perform norvik.record_pc_action(v_group.pc_id, 'PROGRAM_GROUP_MEMBER_REMOVED',
      pg_catalog.jsonb_build_object('name', v_group.name, 'kind', p_kind, 'value', v_value));
  end if;
  return norvik.program_group_json(v_group, true);
end
$$;

-- What the PC actually ran in the last 14 days, most used first, with the
-- group each one is already in. `samples` counts the distinct minutes in
-- which the program or site was sampled (a repeat of a slot counts once);
-- the client's sampling period makes that time.
create or replace function public.guardian_program_suggestions(p_pc_id uuid, p_limit integer default 40)
returns jsonb
language sql
stable
security definer
set search_path = ''
as $$
  with pc as (select (norvik.guardian_pc(p_pc_id)).id as id),
  seen as (
    select 'program'::text as kind,
           pg_catalog.lower(pg_catalog.regexp_replace(l.process_name, '^.*[\\/]', '')) as value,
           l.logged_minute
      from norvik.usage_logs l, pc
     where l.pc_id = pc.id and l.logged_at > pg_catalog.now() - interval '14 days'
       and l.process_name <> 'unknown'
    union all
    select 'site', pg_catalog.regexp_replace(pg_catalog.rtrim(pg_catalog.lower(l.domain), '.'), '^www\.', ''), l.logged_minute
      from norvik.usage_logs l, pc
     where l.pc_id = pc.id and l.logged_at > pg_catalog.now() - interval '14 days'
       and coalesce(l.domain, '') <> ''
  ),
  ranked as (
    select s.kind, s.value, pg_catalog.count(distinct s.logged_minute)::integer as samples
      from seen s where s.value <> ''
     group by s.kind, s.value
     order by 3 desc, s.kind, s.value
     limit least(greatest(coalesce(p_limit, 40), 1), 200)
  )
  select coalesce(pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
           'kind', r.kind, 'value', r.value, 'samples', r.samples,
           'group_id', g.id, 'group_name', g.name) order by r.samples desc, r.kind, r.value), '[]'::jsonb)
    from ranked r
    cross join pc
    left join norvik.program_group_members m on m.pc_id = pc.id and m.kind = r.kind and m.value = r.value
    left join norvik.program_groups g on g.id = m.group_id
$$;

-- Minutes per group and day against the group's limit for that weekday (null
-- when the group has none that day or is not a "limit" group). Every group
-- has a row for every day of the range, so a group not used reads 0.
create or replace function public.guardian_get_program_usage(p_pc_id uuid, p_from date, p_to date)
returns jsonb
language plpgsql
stable
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.guardian_pc(p_pc_id);
begin
  if p_from is null or p_to is null or p_to < p_from or p_to - p_from > 92 then
    raise exception 'INVALID_RANGE' using detail = 'p_from to p_to must be a range of at most 93 days.';
  end if;
  return coalesce((
    select pg_catalog.jsonb_agg(pg_catalog.jsonb_build_object(
             'group_id', g.id, 'name', g.name, 'mode', g.mode,
             'usage_date', pg_catalog.to_char(d.day, 'YYYY-MM-DD'),
             'used_seconds', coalesce(u.used_seconds, 0),
             'used_minutes', coalesce(u.used_seconds, 0) / 60,
             'daily_limit_minutes', case when g.mode = 'limit' then l.daily_limit_minutes end)
           order by d.day, g.name, g.id)
      from norvik.program_groups g
      cross join pg_catalog.generate_series(p_from::timestamp, p_to::timestamp, interval '1 day') as d(day)
      left join norvik.program_group_usage u on u.group_id = g.id and u.usage_date = d.day::date
      left join norvik.program_group_limits l
        on l.group_id = g.id and l.weekday = pg_catalog.date_part('dow', d.day)::smallint
     where g.pc_id = v_pc.id), '[]'::jsonb);
end
$$;

-- --- retention -------------------------------------------------------------------
-- Group usage is kept as long as usage logs.
create or replace function norvik.prune_program_rows()
returns jsonb
language plpgsql
volatile
set search_path = ''
as $$
declare
  v_keep interval := pg_catalog.make_interval(days => norvik.setting('retention_days')::integer);
  v_usage bigint;
begin
  delete from norvik.program_group_usage where usage_date < (pg_catalog.now() - v_keep)::date;
  get diagnostics v_usage = row_count;
  return pg_catalog.jsonb_build_object('program_group_usage', v_usage);
end
$$;

do $$
begin
  if exists (select 1 from pg_extension where extname = 'pg_cron') then
    perform cron.schedule('norvik-prune-program-rows', '37 3 * * *', 'select norvik.prune_program_rows()');
  end if;
end $$;

revoke all on function norvik.program_member_value(text, text), norvik.program_group_name(text),
  norvik.program_group_mode(text), norvik.program_group_json(norvik.program_groups, boolean),
  norvik.program_groups_json(uuid, boolean), norvik.guardian_program_group(uuid), norvik.prune_program_rows()
  from public;

do $$
declare
  f text;
  r text;
begin
  foreach f in array array[
    'public.get_client_state(uuid, text, date, text)',
    'public.client_increment_group_usage(uuid, text, date, uuid, integer, uuid, text)'
  ] loop
    execute format('revoke all on function %s from public', f);
    foreach r in array array['anon', 'authenticated', 'service_role'] loop
      if exists (select 1 from pg_roles where rolname = r) then
        execute format('revoke all on function %s from %I', f, r);
      end if;
    end loop;
    execute format('grant execute on function %s to anon', f);
  end loop;

  foreach f in array array[
    'public.guardian_list_program_groups(uuid)',
    'public.guardian_create_program_group(uuid, text, text)',
    'public.guardian_rename_program_group(uuid, text)',
    'public.guardian_delete_program_group(uuid)',
    'public.guardian_set_program_group_mode(uuid, text)',
    'public.guardian_set_program_group_limits(uuid, jsonb)',
    'public.guardian_add_program_group_member(uuid, text, text)',
    'public.guardian_remove_program_group_member(uuid, text, text)',
    'public.guardian_program_suggestions(uuid, integer)',
    'public.guardian_get_program_usage(uuid, date, date)'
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
