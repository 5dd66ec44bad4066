-- The watchdog service's own events, which the next client start sends with
-- the time the service saw them: a start in safe mode, and another
-- non-administrator account signed in at the console. They count against the
-- PC's report budget like every device event (norvik.settings). A database
-- that already lists them keeps its rows.

insert into norvik.event_types (name, source, description) values
  ('SAFE_BOOT', 'device', 'The PC was started in safe mode (seen by the watchdog service).'),
  ('OTHER_ACCOUNT_SIGNED_IN', 'device', 'Another non-administrator account signed in at the console (seen by the watchdog service).')
on conflict (name) do nothing;
