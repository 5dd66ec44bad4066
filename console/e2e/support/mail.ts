// The mail side of the stand-in: the auth flows' outbox, a local SMTP sink,
// one pass of the mail sender against the sink, and plain SQL for what only
// the service's clock decides (how long a notification waits to be batched).
import { execFile, execFileSync } from "node:child_process";
import { mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import { readFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { REPO_DIR, type Backend } from "./paths";

export interface OutboxMail {
  kind: string;
  to: string;
  subject: string;
  link: string;
  text: string;
}

/** The auth flows' mails to an address, oldest first; waits until `count` are there. */
export async function outboxMails(backend: Backend, to: string, count = 1): Promise<OutboxMail[]> {
  const dir = path.join(backend.stateDir, "outbox");
  for (let i = 0; i < 100; i++) {
    const names = (await readdir(dir).catch(() => [] as string[])).filter((n) => n.endsWith(".json")).sort();
    const mails: OutboxMail[] = [];
    for (const name of names) {
      const mail = JSON.parse(await readFile(path.join(dir, name), "utf8")) as OutboxMail;
      if (mail.to === to.toLowerCase()) mails.push(mail);
    }
    if (mails.length >= count) return mails;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no mail to ${to} in the outbox`);
}

export interface SinkMail {
  to: string;
  subject: string;
  text: string;
}

export interface Sink {
  port: number;
  mails(): Promise<SinkMail[]>;
  close(): Promise<void>;
}

function decodeWord(value: string): string {
  return value.replace(/=\?UTF-8\?([BQ])\?([^?]*)\?=\s*/gi, (_, enc: string, text: string) =>
    enc.toUpperCase() === "B"
      ? Buffer.from(text, "base64").toString("utf8")
      : Buffer.from(text.replace(/_/g, " ").replace(/=([0-9A-F]{2})/gi, (_m, h: string) => String.fromCharCode(parseInt(h, 16))), "latin1").toString("utf8"),
  );
}

/** The parts of an .eml the sender writes (one text part, quoted-printable or base64). */
function parseEml(raw: string): SinkMail {
  const [head = "", ...rest] = raw.split(/\r?\n\r?\n/);
  const headers = head.replace(/\r?\n[ \t]+/g, " ");
  const header = (name: string) => new RegExp(`^${name}:\\s*(.*)$`, "im").exec(headers)?.[1]?.trim() ?? "";
  let body = rest.join("\n\n");
  const encoding = header("Content-Transfer-Encoding").toLowerCase();
  if (encoding === "base64") body = Buffer.from(body.replace(/\s+/g, ""), "base64").toString("utf8");
  else if (encoding === "quoted-printable") {
    body = Buffer.from(
      body.replace(/=\r?\n/g, "").replace(/=([0-9A-F]{2})/gi, (_m, h: string) => String.fromCharCode(parseInt(h, 16))),
      "latin1",
    ).toString("utf8");
  }
  return { to: header("X-Envelope-To"), subject: decodeWord(header("Subject")), text: body.replace(/\r\n/g, "\n") };
}

export async function startSink(): Promise<Sink> {
  const folder = await mkdtemp(path.join(os.tmpdir(), "norvik-smtp-sink-"));
  const module = (await import(path.join(REPO_DIR, "backend", "sender", "smtp-sink.mjs"))) as {
    startSink(folder: string, port?: number): Promise<import("node:net").Server>;
  };
  const server = await module.startSink(folder, 0);
  return {
    port: (server.address() as import("node:net").AddressInfo).port,
    async mails() {
      const names = (await readdir(folder)).filter((n) => n.endsWith(".eml")).sort();
      return Promise.all(names.map(async (n) => parseEml(await readFile(path.join(folder, n), "utf8"))));
    },
    async close() {
      await new Promise<void>((resolve) => server.close(() => resolve()));
      await rm(folder, { recursive: true, force: true });
    },
  };
}

/** One pass of the mail sender (`send.mjs --once`) into the sink. */
export function runSenderOnce(backend: Backend, sink: Sink, consoleUrl: string): Promise<string> {
  const secret = readFileSync(path.join(backend.stateDir, "secrets", "secret.key"), "utf8").trim();
  return new Promise((resolve, reject) => {
    execFile(
      process.execPath,
      [path.join(REPO_DIR, "backend", "sender", "send.mjs"), "--once"],
      {
        env: {
          ...process.env,
          NORVIK_SERVICE_URL: backend.url,
          NORVIK_SERVICE_SECRET_KEY: secret,
          NORVIK_CONSOLE_URL: consoleUrl,
          SMTP_HOST: "127.0.0.1",
          SMTP_PORT: String(sink.port),
          SMTP_FROM: "Norvik <noreply@norvik.test>",
        },
        timeout: 60_000,
      },
      (error, _stdout, stderr) => (error ? reject(new Error(`the sender failed: ${stderr}`)) : resolve(stderr)),
    );
  });
}

/** One statement as the stand-in's superuser; values as psql variables (:'name'). */
export function sql(backend: Backend, statement: string, vars: Record<string, string> = {}): string {
  const instance = Object.fromEntries(
    readFileSync(path.join(backend.stateDir, "instance.env"), "utf8")
      .split("\n")
      .filter((l) => l.includes("="))
      .map((l) => l.split("=", 2) as [string, string]),
  );
  const args = ["-X", "-q", "-At", "-v", "ON_ERROR_STOP=1"];
  for (const [name, value] of Object.entries(vars)) args.push("-v", `${name}=${value}`);
  return execFileSync("psql", args, {
    input: statement,
    encoding: "utf8",
    env: {
      ...process.env,
      PGHOST: "127.0.0.1",
      PGPORT: instance.PG_PORT,
      PGUSER: "supabase_admin",
      PGDATABASE: "postgres",
      PGPASSWORD: readFileSync(path.join(backend.stateDir, "secrets", "supabase_admin.pw"), "utf8").trim(),
    },
  }).trim();
}
