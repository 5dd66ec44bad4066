#!/usr/bin/env node
// The mail sender: takes the service's batches of notifications, sends one
// Korean mail per batch over SMTP and marks it sent. `--once` for one pass;
// otherwise a pass every minute until stopped. A batch whose mail fails stays
// unsent and is tried again on the next pass.
//
// Environment:
//   NORVIK_SERVICE_URL        the project's address (https://<ref>.supabase.co)
//   NORVIK_SERVICE_SECRET_KEY its secret key (sb_secret_...) or the legacy service_role JWT
//   NORVIK_CONSOLE_URL        where the console is served, for links in the mails
//   SMTP_HOST, SMTP_PORT (587), SMTP_SECURE ("true" for port 465), SMTP_USER, SMTP_PASS,
//   SMTP_FROM ("Norvik <noreply@example.org>")
import nodemailer from "nodemailer";
import { renderMail } from "./render.mjs";
import { markSent, takeMails } from "./service.mjs";

const PERIOD_MS = 60_000;
const BATCHES_PER_PASS = 50;

function settingsFromEnv(env = process.env) {
  const missing = ["NORVIK_SERVICE_URL", "NORVIK_SERVICE_SECRET_KEY", "SMTP_HOST"].filter((n) => !env[n]);
  if (missing.length) throw new Error(`missing settings: ${missing.join(", ")}`);
  if (env.NORVIK_SERVICE_SECRET_KEY.startsWith("sb_publishable_")) {
    throw new Error("NORVIK_SERVICE_SECRET_KEY is a publishable key; the sender needs the secret key");
  }
  const port = Number(env.SMTP_PORT ?? 587);
  return {
    service: { url: env.NORVIK_SERVICE_URL.replace(/\/+$/, ""), key: env.NORVIK_SERVICE_SECRET_KEY },
    consoleUrl: env.NORVIK_CONSOLE_URL ?? "",
    from: env.SMTP_FROM ?? "Norvik <noreply@localhost>",
    smtp: {
      host: env.SMTP_HOST,
      port,
      secure: env.SMTP_SECURE === "true" || port === 465,
      ...(env.SMTP_USER ? { auth: { user: env.SMTP_USER, pass: env.SMTP_PASS ?? "" } } : {}),
    },
  };
}

/** One pass: every batch there is now; answers how many mails went out and failed. */
export async function sendPass(settings, transport, log = console.error) {
  let sent = 0;
  let failed = 0;
  const batches = await takeMails(settings.service, BATCHES_PER_PASS);
  for (const batch of batches) {
    const mail = renderMail(batch, settings.consoleUrl);
    try {
      await transport.sendMail({ from: settings.from, to: mail.to, subject: mail.subject, text: mail.text });
    } catch (error) {
      failed += 1;
      log(`${new Date().toISOString()} mail to ${mail.to} failed: ${error?.message ?? error}`);
      continue;
    }
    // Marked only after the mail was accepted; a crash in between sends it
    // again rather than never.
    await markSent(settings.service, batch.notificationIds, batch.guardianId);
    sent += 1;
  }
  return { sent, failed };
}

async function main() {
  const settings = settingsFromEnv();
  const transport = nodemailer.createTransport(settings.smtp);
  const once = process.argv.includes("--once");
  for (;;) {
    try {
      const { sent, failed } = await sendPass(settings, transport);
      if (sent || failed || once) console.error(`${new Date().toISOString()} sent ${sent} mail(s), ${failed} failed`);
      if (once) process.exit(failed ? 1 : 0);
    } catch (error) {
      console.error(`${new Date().toISOString()} pass failed: ${error?.message ?? error}`);
      if (once) process.exit(1);
    }
    await new Promise((resolve) => setTimeout(resolve, PERIOD_MS));
  }
}

if (import.meta.url === `file://${process.argv[1]}`) {
  for (const signal of ["SIGINT", "SIGTERM"]) process.on(signal, () => process.exit(0));
  await main();
}
