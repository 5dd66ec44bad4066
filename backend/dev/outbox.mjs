// The stand-in's mail catcher: each mail the auth flows send is written to
// the outbox folder as a .json file (for tests) and an .eml file (for a mail
// program), instead of going out. The texts come from the same templates the
// hosted project is configured with (backend/supabase/templates).
import { mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import path from "node:path";
import { randomBytes } from "node:crypto";
import { fileURLToPath } from "node:url";

const TEMPLATE_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../supabase/templates");

// Subjects as backend/supabase/config.toml sets them for the hosted project.
const SUBJECTS = {
  confirmation: "Norvik 가입을 확인해 주세요",
  recovery: "Norvik 비밀번호 재설정",
};

const escapeHtml = (text) =>
  String(text).replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]);

/** The template with its variables filled in, as the platform renders it. */
export function renderTemplate(kind, vars) {
  const source = readFileSync(path.join(TEMPLATE_DIR, `${kind}.html`), "utf8");
  return source.replace(/\{\{\s*\.(\w+)\s*\}\}/g, (_, name) => escapeHtml(vars[name] ?? ""));
}

/** The same mail as plain text: paragraphs kept, links written out. */
export function htmlToText(html) {
  return html
    .replace(/<a\s[^>]*href="([^"]*)"[^>]*>(.*?)<\/a>/gis, (_, href, label) => `${label}: ${href.replace(/&amp;/g, "&")}`)
    .replace(/<\/(p|h\d)>/gi, "\n")
    .replace(/<[^>]+>/g, "")
    .replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&amp;/g, "&")
    .replace(/\n{2,}/g, "\n")
    .trim();
}

function emlOf(mail) {
  const encoded = (text) => `=?UTF-8?B?${Buffer.from(text).toString("base64")}?=`;
  return [
    `From: Norvik <noreply@norvik.local>`,
    `To: ${mail.to}`,
    `Subject: ${encoded(mail.subject)}`,
    `Date: ${new Date(mail.sentAt).toUTCString()}`,
    "MIME-Version: 1.0",
    "Content-Type: text/html; charset=utf-8",
    "Content-Transfer-Encoding: base64",
    "",
    Buffer.from(mail.html).toString("base64").replace(/.{76}/g, "$&\r\n"),
    "",
  ].join("\r\n");
}

/**
 * Writes one mail of `kind` ("confirmation" or "recovery") to `dir`, whole
 * files only (written aside, then renamed), and answers what it wrote.
 */
export function writeMail(dir, kind, { to, link }) {
  const html = renderTemplate(kind, { ConfirmationURL: link, Email: to });
  const mail = { kind, to, subject: SUBJECTS[kind], link, html, text: htmlToText(html), sentAt: new Date().toISOString() };
  mkdirSync(dir, { recursive: true });
  const name = `${mail.sentAt.replace(/[:.]/g, "-")}-${kind}-${randomBytes(4).toString("hex")}`;
  for (const [ext, content] of [[".eml", emlOf(mail)], [".json", JSON.stringify(mail, null, 2)]]) {
    const target = path.join(dir, name + ext);
    writeFileSync(`${target}.tmp`, content);
    renameSync(`${target}.tmp`, target);
  }
  return mail;
}
