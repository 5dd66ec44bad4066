-- Norvik: tables for PCs, registration codes and the guardian's policy.
-- Everything lives in the schema "norvik", which the REST interface does not
-- expose; clients reach it only through the procedures in later migrations.

create schema if not exists norvik;
revoke all on schema norvik from public;
-- Supabase grants these roles rights on new objects by default; the tables are
-- for the procedures alone.
do $$
declare r text;
begin
  foreach r in array array['anon', 'authenticated'] loop
    if exists (select 1 from pg_roles where rolname = r) then
      execute format('revoke all on schema norvik from %I', r);
    end if;
  end loop;
end $$;

create table norvik.pcs (
  id uuid primary key default gen_random_uuid(),
  guardian_id uuid not null references auth.users (id) on delete cascade,
  name text not null check (length(name) between 1 and 100),
  -- The machine id is the device's secret (it comes with every call), so only
  -- its SHA-256 is kept.
  machine_id_hash bytea not null check (length(machine_id_hash) = 32),
  registered_at timestamptz not null default now(),
  last_seen_at timestamptz
);
create index pcs_guardian_idx on norvik.pcs (guardian_id);

create table norvik.registration_codes (
  code text primary key check (code ~ '^[0-9A-Z]{6,16}$'),
  guardian_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null,
  used_at timestamptz,
  pc_id uuid references norvik.pcs (id) on delete set null
);
create index registration_codes_guardian_idx on norvik.registration_codes (guardian_id);

create table norvik.pc_controls (
  pc_id uuid primary key references norvik.pcs (id) on delete cascade,
  forced_lock boolean not null default false,
  updated_at timestamptz not null default now()
);

create table norvik.schedules (
  id uuid primary key default gen_random_uuid(),
  pc_id uuid not null references norvik.pcs (id) on delete cascade,
  weekday smallint not null check (weekday between 0 and 6),
  enabled boolean not null default true,
  daily_limit_minutes integer not null check (daily_limit_minutes between 0 and 1440),
  updated_at timestamptz not null default now(),
  unique (pc_id, weekday)
);

create table norvik.schedule_windows (
  id uuid primary key default gen_random_uuid(),
  schedule_id uuid not null references norvik.schedules (id) on delete cascade,
  start_time time not null,
  end_time time not null,
  -- Windows never run over midnight; one that ends before it starts would
  -- allow no minute at all.
  check (end_time > start_time)
);
create index schedule_windows_schedule_idx on norvik.schedule_windows (schedule_id);

create table norvik.bonus_times (
  id uuid primary key default gen_random_uuid(),
  pc_id uuid not null references norvik.pcs (id) on delete cascade,
  bonus_date date not null,
  bonus_minutes integer not null check (bonus_minutes between 1 and 1440),
  created_at timestamptz not null default now()
);
create index bonus_times_pc_date_idx on norvik.bonus_times (pc_id, bonus_date);

create table norvik.usage_daily (
  pc_id uuid not null references norvik.pcs (id) on delete cascade,
  usage_date date not null,
  used_minutes integer not null default 0 check (used_minutes >= 0),
  updated_at timestamptz not null default now(),
  primary key (pc_id, usage_date)
);

create table norvik.usage_logs (
  id bigint generated always as identity primary key,
  pc_id uuid not null references norvik.pcs (id) on delete cascade,
  logged_at timestamptz not null,
  logged_minute timestamptz not null,
  process_name text not null,
  window_title text not null default '',
  url text,
  domain text,
  created_at timestamptz not null default now()
);
create index usage_logs_pc_time_idx on norvik.usage_logs (pc_id, logged_at desc);

create table norvik.checklist_items (
  id uuid primary key default gen_random_uuid(),
  pc_id uuid not null references norvik.pcs (id) on delete cascade,
  title text not null check (length(title) between 1 and 200),
  description text check (description is null or length(description) <= 2000),
  -- Days of the week (0 = Sunday) on which the item is due; null means every day.
  weekdays smallint[] check (weekdays is null or weekdays <@ array[0,1,2,3,4,5,6]::smallint[]),
  active boolean not null default true,
  sort_order integer not null default 0,
  created_at timestamptz not null default now()
);
create index checklist_items_pc_idx on norvik.checklist_items (pc_id);

create table norvik.checklist_logs (
  id uuid primary key default gen_random_uuid(),
  checklist_item_id uuid not null references norvik.checklist_items (id) on delete cascade,
  pc_id uuid not null references norvik.pcs (id) on delete cascade,
  target_date date not null,
  completed boolean not null,
  completed_at timestamptz,
  updated_at timestamptz not null default now(),
  unique (checklist_item_id, target_date)
);
create index checklist_logs_pc_date_idx on norvik.checklist_logs (pc_id, target_date);

create table norvik.policy_events (
  id bigint generated always as identity primary key,
  pc_id uuid not null references norvik.pcs (id) on delete cascade,
  event_type text not null,
  message text not null default '',
  metadata jsonb not null default '{}'::jsonb,
  created_at timestamptz not null default now()
);
create index policy_events_pc_time_idx on norvik.policy_events (pc_id, created_at desc);

-- Row level security with no policies: the API roles see no row even if a
-- grant slipped through. The procedures run as the tables' owner.
alter table norvik.pcs enable row level security;
alter table norvik.registration_codes enable row level security;
alter table norvik.pc_controls enable row level security;
alter table norvik.schedules enable row level security;
alter table norvik.schedule_windows enable row level security;
alter table norvik.bonus_times enable row level security;
alter table norvik.usage_daily enable row level security;
alter table norvik.usage_logs enable row level security;
alter table norvik.checklist_items enable row level security;
alter table norvik.checklist_logs enable row level security;
alter table norvik.policy_events enable row level security;

revoke all on all tables in schema norvik from public;
revoke all on all sequences in schema norvik from public;
do $$
declare r text;
begin
  foreach r in array array['anon', 'authenticated'] loop
    if exists (select 1 from pg_roles where rolname = r) then
      execute format('revoke all on all tables in schema norvik from %I', r);
      execute format('revoke all on all sequences in schema norvik from %I', r);
    end if;
  end loop;
end $$;
