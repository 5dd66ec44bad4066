import { describe, expect, it } from "vitest";
import { sql } from "./helpers";

const DEVICE = [
  "register_pc_client",
  "get_client_state",
  "get_client_control_state",
  "client_heartbeat",
  "client_increment_usage_daily",
  "client_increment_group_usage",
  "client_insert_usage_log",
  "client_complete_checklist",
  "client_log_policy_event",
  "client_poll",
  "client_begin_exit_attempt",
  "client_request_time",
  "client_get_time_request",
];

const rows = async (query: string) =>
  (await sql(query))
    .split("\n")
    .filter(Boolean)
    .map((line) => line.split("|"));

describe("schema", () => {
  it("keeps row level security on every table and no API role rights on them", async () => {
    const tables = await rows(`
      select c.relname, c.relrowsecurity,
             has_table_privilege('anon', c.oid, 'select,insert,update,delete'),
             has_table_privilege('authenticated', c.oid, 'select,insert,update,delete')
        from pg_class c join pg_namespace n on n.oid = c.relnamespace
       where n.nspname = 'norvik' and c.relkind = 'r' order by 1`);
    expect(tables.length).toBeGreaterThanOrEqual(11);
    for (const [name, rls, anon, authenticated] of tables) {
      expect([name, rls, anon, authenticated]).toEqual([name, "t", "f", "f"]);
    }
    const schemaUsage = await rows(`select has_schema_privilege('anon', 'norvik', 'usage'), has_schema_privilege('authenticated', 'norvik', 'usage')`);
    expect(schemaUsage).toEqual([["f", "f"]]);
  });

  it("runs every public procedure as its owner with an empty search path, for the right role only", async () => {
    const procs = await rows(`
      select p.proname, p.prosecdef, coalesce(array_to_string(p.proconfig, ','), ''),
             has_function_privilege('anon', p.oid, 'execute'),
             has_function_privilege('authenticated', p.oid, 'execute'),
             has_function_privilege('service_role', p.oid, 'execute'),
             exists (select 1 from aclexplode(coalesce(p.proacl, acldefault('f', p.proowner))) a
                      where a.grantee = 0 and a.privilege_type = 'EXECUTE')
        from pg_proc p join pg_namespace n on n.oid = p.pronamespace
       where n.nspname = 'public' and (p.proname like 'guardian\\_%' or p.proname = any (array['${DEVICE.join("','")}']))
       order by 1`);
    const names = procs.map(([name]) => name);
    for (const fn of DEVICE) expect(names).toContain(fn);
    expect(names.filter((n) => n.startsWith("guardian_")).length).toBeGreaterThan(5);
    for (const [name, definer, config, anon, authenticated, service, everyone] of procs) {
      const device = DEVICE.includes(name);
      expect([name, definer, config, anon, authenticated, service, everyone]).toEqual([
        name,
        "t",
        'search_path=""',
        device ? "t" : "f",
        device ? "f" : "t",
        "f",
        "f",
      ]);
    }
  });

  it("has the calls a PC makes every minute reach no SQL helper with its own search path", async () => {
    // Such a helper is never inlined, and one nested in another is planned
    // again on every call; in PL/pgSQL each connection keeps its plans.
    const periodic = [
      "client_poll",
      "get_client_control_state",
      "client_get_time_request",
      "client_heartbeat",
      "get_client_state",
      "client_increment_usage_daily",
      "client_insert_usage_log",
    ];
    const reached = await rows(`
      with recursive fns as (
        select p.oid, p.proname, n.nspname, l.lanname, p.proconfig, p.prosrc
          from pg_proc p join pg_namespace n on n.oid = p.pronamespace join pg_language l on l.oid = p.prolang
         where n.nspname in ('public', 'norvik')),
      reach as (
        select f.oid from fns f where f.nspname = 'public' and f.proname = any (array['${periodic.join("','")}'])
        union
        select g.oid from reach r join fns f on f.oid = r.oid
          join fns g on g.nspname = 'norvik' and f.prosrc ~ ('norvik\\.' || g.proname || '\\s*\\('))
      select f.proname, f.lanname, f.proconfig is not null from reach r join fns f on f.oid = r.oid order by 1`);
    const names = reached.map(([name]) => name);
    expect(names).toEqual(expect.arrayContaining([...periodic, "authorize_device", "pc_json", "pc_time_zone", "family_time_zone", "iso_utc"]));
    expect(reached.filter(([, language, ownPath]) => language === "sql" && ownPath === "t")).toEqual([]);
  });

  it("leaves the mail sender's procedures to the service role alone", async () => {
    const procs = await rows(`
      select p.proname, p.prosecdef, has_function_privilege('anon', p.oid, 'execute'),
             has_function_privilege('authenticated', p.oid, 'execute'),
             has_function_privilege('service_role', p.oid, 'execute')
        from pg_proc p join pg_namespace n on n.oid = p.pronamespace
       where n.nspname = 'public' and p.proname like 'norvik\\_sender\\_%' order by 1`);
    expect(procs).toEqual([
      ["norvik_sender_mark_sent", "t", "f", "f", "t"],
      ["norvik_sender_take_mails", "t", "f", "f", "t"],
    ]);
  });

  it("has exactly one version of each device procedure, with the parameters the client sends", async () => {
    const signatures = await rows(`
      select p.proname, array_to_string(p.proargnames, ',')
        from pg_proc p join pg_namespace n on n.oid = p.pronamespace
       where n.nspname = 'public' and p.proname = any (array['${DEVICE.join("','")}']) order by 1`);
    expect(Object.fromEntries(signatures)).toEqual({
      register_pc_client: "p_registration_code,p_pc_name,p_machine_id,p_time_zone,p_hardware_id",
      get_client_state: "p_pc_id,p_machine_id,p_target_date,p_hardware_id",
      get_client_control_state: "p_pc_id,p_machine_id,p_hardware_id",
      client_heartbeat: "p_pc_id,p_machine_id,p_device_time,p_hardware_id",
      client_increment_usage_daily: "p_pc_id,p_machine_id,p_usage_date,p_minutes,p_request_id,p_hardware_id",
      client_increment_group_usage: "p_pc_id,p_machine_id,p_usage_date,p_group_id,p_seconds,p_request_id,p_hardware_id",
      client_insert_usage_log: "p_pc_id,p_machine_id,p_logged_at,p_logged_minute,p_process_name,p_window_title,p_url,p_domain,p_request_id,p_hardware_id",
      client_complete_checklist: "p_pc_id,p_machine_id,p_checklist_item_id,p_target_date,p_completed,p_request_id,p_hardware_id",
      client_log_policy_event: "p_pc_id,p_machine_id,p_event_type,p_message,p_metadata,p_request_id,p_hardware_id",
      client_poll: "p_pc_id,p_machine_id,p_device_time,p_hardware_id,p_heartbeat",
      client_begin_exit_attempt: "p_pc_id,p_machine_id,p_hardware_id",
      client_request_time: "p_pc_id,p_machine_id,p_request_id,p_request_date,p_minutes,p_message,p_hardware_id",
      client_get_time_request: "p_pc_id,p_machine_id,p_hardware_id",
    });
    expect(signatures).toHaveLength(DEVICE.length);
  });
});
