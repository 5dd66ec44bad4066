-- The lock lowered for always-allowed programs comes back when anything else
-- is in front: the PC reports each program it came back for (once a day, at
-- most 20 a day), so the guardian sees what was tried.
insert into norvik.event_types (name, source, description) values
  ('ALWAYS_ALLOWED_LOCK_BACK', 'device', 'The lock lowered for always-allowed programs came back: another program was in front.')
on conflict (name) do nothing;
