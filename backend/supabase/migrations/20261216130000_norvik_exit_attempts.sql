-- Exit attempts limited per PC at the service, whatever the sign-in server
-- allows: the client asks before each guardian sign-in and takes no password
-- while the PC's attempts are used up (5 a minute, 20 an hour).

create table norvik.exit_attempts (
  id bigint generated always as identity primary key,
  pc_id uuid not null references norvik.pcs (id) on delete cascade,
  attempted_at timestamptz not null default now()
);
create index exit_attempts_pc_time_idx on norvik.exit_attempts (pc_id, attempted_at);
alter table norvik.exit_attempts enable row level security;
revoke all on norvik.exit_attempts from public;
do $$
declare r text;
begin
  foreach r in array array['anon', 'authenticated'] loop
    if exists (select 1 from pg_roles where rolname = r) then
      execute format('revoke all on norvik.exit_attempts from %I', r);
    end if;
  end loop;
end $$;

insert into norvik.settings (name, value, description) values
  ('exit_attempts_per_minute', 5, 'Exit attempts a PC may make within a minute.'),
  ('exit_attempts_per_hour', 20, 'Exit attempts a PC may make within an hour.')
on conflict (name) do nothing;

-- Counts one attempt when allowed; otherwise says how long to wait.
create or replace function public.client_begin_exit_attempt(p_pc_id uuid, p_machine_id text)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_pc norvik.pcs := norvik.authorize_device(p_pc_id, p_machine_id);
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

do $$
declare
  f text := 'public.client_begin_exit_attempt(uuid, text)';
  r text;
begin
  execute format('revoke all on function %s from public', f);
  foreach r in array array['anon', 'authenticated', 'service_role'] loop
    if exists (select 1 from pg_roles where rolname = r) then
      execute format('revoke all on function %s from %I', f, r);
    end if;
  end loop;
  execute format('grant execute on function %s to anon', f);
end $$;
