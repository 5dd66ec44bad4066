// The move to families on data of the earlier shape: a database of its own in
// the stand-in's cluster gets the platform and the migrations before families,
// is seeded with guardians, PCs and codes as they were, and then gets the rest.
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { sql } from "./helpers";

const BACKEND = fileURLToPath(new URL("..", import.meta.url));
const MIGRATIONS = join(BACKEND, "supabase", "migrations");
const FIRST_FAMILY_MIGRATION = "20261216500000";
const DB = `norvik_migration_${process.pid}`;

const inDb = (statement: string, vars: Record<string, string> = {}) => sql(statement, vars, DB);
const apply = (names: string[]) =>
  inDb(names.map((name) => `begin;\nset role postgres;\n\\i ${join(MIGRATIONS, name)}\nreset role;\ncommit;`).join("\n"));
const asGuardian = (id: string, call: string) =>
  inDb(
    `begin;
     select set_config('request.jwt.claims', json_build_object('sub', :'id', 'role', 'authenticated')::text, true) is null;
     set local role authenticated;
     ${call};
     rollback;`,
    { id },
  ).then((out) => out.split("\n").slice(1).join("\n"));

const users = { berlin: "", seoul: "", codeOnly: "", idle: "" };
const pcs = { a1: "", a2: "", b1: "" };

beforeAll(async () => {
  await sql(`create database ${DB}`);
  await sql(`grant create on database ${DB} to postgres`);
  await inDb(`\\i ${join(BACKEND, "dev", "sql", "platform.sql")}`);
  const names = readdirSync(MIGRATIONS).filter((n) => n.endsWith(".sql")).sort();
  await apply(names.filter((n) => n < FIRST_FAMILY_MIGRATION));

  for (const key of Object.keys(users) as Array<keyof typeof users>) {
    users[key] = await inDb(
      `insert into auth.users (email, encrypted_password) values (:'email', 'x') returning id`,
      { email: `${key}@example.com` },
    );
  }
  await inDb(
    `insert into norvik.guardians (user_id, time_zone) values (:'berlin', 'Europe/Berlin'), (:'seoul', 'Asia/Seoul'), (:'idle', null)`,
    users,
  );
  const pc = (guardian: string, name: string) =>
    inDb(
      `insert into norvik.pcs (guardian_id, name, machine_id_hash) values (:'g', :'name', sha256(convert_to(:'name', 'UTF8'))) returning id`,
      { g: guardian, name },
    );
  pcs.a1 = await pc(users.berlin, "A1");
  pcs.a2 = await pc(users.berlin, "A2");
  pcs.b1 = await pc(users.seoul, "B1");
  await inDb(
    `insert into norvik.registration_codes (code, guardian_id, expires_at, used_at, pc_id) values
       ('AAAA2222BBBB', :'berlin', now() + interval '1 day', now(), :'a1'),
       ('CCCC2222DDDD', :'codeOnly', now() + interval '1 day', null, null)`,
    { ...users, a1: pcs.a1 },
  );

  await apply(names.filter((n) => n >= FIRST_FAMILY_MIGRATION));
}, 120_000);

afterAll(async () => {
  await sql(`drop database if exists ${DB} with (force)`);
});

describe("the move to families", () => {
  it("makes each guardian the only member of a family of their own, with their PCs and codes", async () => {
    const rows = await inDb(
      `select u.email, (select count(*) from norvik.family_members o where o.family_id = m.family_id),
              f.created_by = u.id,
              (select coalesce(string_agg(p.name, ',' order by p.name), '') from norvik.pcs p where p.family_id = m.family_id),
              (select coalesce(string_agg(c.code, ',' order by c.code), '') from norvik.registration_codes c where c.family_id = m.family_id),
              coalesce(norvik.family_time_zone(m.family_id), '-'),
              exists (select 1 from norvik.guardians g where g.user_id = u.id)
         from auth.users u
         join norvik.family_members m on m.guardian_id = u.id
         join norvik.families f on f.id = m.family_id
        order by u.email`,
    );
    expect(rows.split("\n")).toEqual([
      "berlin@example.com|1|t|A1,A2|AAAA2222BBBB|Europe/Berlin|t",
      "codeOnly@example.com|1|t||CCCC2222DDDD|-|t",
      "idle@example.com|1|t|||-|t",
      "seoul@example.com|1|t|B1||Asia/Seoul|t",
    ]);
    expect(await inDb(`select count(*) from norvik.families`)).toBe("4");
  });

  it("keeps each guardian's procedures on their own PCs, and the PCs' days in the guardian's zone", async () => {
    const listed = await asGuardian(users.berlin, `select string_agg(p ->> 'name', ',' order by p ->> 'name') from jsonb_array_elements(public.guardian_list_pcs()) p`);
    expect(listed).toBe("A1,A2");
    const days = await asGuardian(users.seoul, `select string_agg(d ->> 'time_zone', ',') from jsonb_array_elements(public.guardian_pc_days()) d`);
    expect(days).toBe("Asia/Seoul");
    const foreign = await asGuardian(users.seoul, `select public.guardian_is_pc_guardian('${pcs.a1}')`);
    expect(foreign).toBe("f");
  });

  it("leaves the old PCs unbound, so clients without a hardware identity keep working", async () => {
    expect(await inDb(`select count(*) from norvik.pcs where hardware_id_hash is not null`)).toBe("0");
  });
});
