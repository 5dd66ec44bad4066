#!/usr/bin/env node
// A local SMTP sink for development and tests: accepts every message on
// 127.0.0.1 and writes it to a folder as an .eml file (written aside, then
// renamed, so a reader never sees half a message). Nothing is relayed.
//
//   node smtp-sink.mjs <folder> [port]     prints "listening on PORT" when ready (port 0: any free one)
import { createServer } from "node:net";
import { mkdirSync, renameSync, writeFileSync } from "node:fs";
import path from "node:path";
import { randomBytes } from "node:crypto";

const MAX_MESSAGE = 10 * 1024 * 1024;

export function startSink(folder, port = 0) {
  mkdirSync(folder, { recursive: true });
  const server = createServer((socket) => {
    let buffer = "";
    let inData = false;
    let data = [];
    let size = 0;
    let envelope = { from: "", to: [] };
    const reply = (line) => socket.write(`${line}\r\n`);
    reply("220 norvik-smtp-sink ready");
    socket.setEncoding("utf8");
    socket.on("data", (chunk) => {
      buffer += chunk;
      let at;
      while ((at = buffer.indexOf("\r\n")) >= 0) {
        const line = buffer.slice(0, at);
        buffer = buffer.slice(at + 2);
        if (inData) {
          if (line === ".") {
            inData = false;
            const name = `${new Date().toISOString().replace(/[:.]/g, "-")}-${randomBytes(4).toString("hex")}.eml`;
            const target = path.join(folder, name);
            const head = `X-Envelope-From: ${envelope.from}\r\nX-Envelope-To: ${envelope.to.join(", ")}\r\n`;
            writeFileSync(`${target}.tmp`, head + data.join("\r\n") + "\r\n");
            renameSync(`${target}.tmp`, target);
            reply("250 OK: queued");
            data = [];
            size = 0;
            envelope = { from: "", to: [] };
          } else {
            size += line.length + 2;
            if (size > MAX_MESSAGE) {
              reply("552 message too large");
              socket.end();
              return;
            }
            data.push(line.startsWith("..") ? line.slice(1) : line);
          }
          continue;
        }
        const verb = line.slice(0, 4).toUpperCase();
        if (verb === "EHLO") {
          reply("250-norvik-smtp-sink");
          reply("250-8BITMIME");
          reply("250 SMTPUTF8");
        } else if (verb === "HELO") reply("250 norvik-smtp-sink");
        else if (verb === "MAIL") {
          envelope.from = /<([^>]*)>/.exec(line)?.[1] ?? "";
          reply("250 OK");
        } else if (verb === "RCPT") {
          envelope.to.push(/<([^>]*)>/.exec(line)?.[1] ?? "");
          reply("250 OK");
        } else if (verb === "DATA") {
          inData = true;
          reply("354 end with <CRLF>.<CRLF>");
        } else if (verb === "RSET") {
          envelope = { from: "", to: [] };
          reply("250 OK");
        } else if (verb === "NOOP") reply("250 OK");
        else if (verb === "QUIT") {
          reply("221 bye");
          socket.end();
        } else reply("502 not implemented");
      }
    });
    socket.on("error", () => socket.destroy());
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [folder, port] = process.argv.slice(2);
  if (!folder) {
    console.error("usage: node smtp-sink.mjs <folder> [port]");
    process.exit(2);
  }
  const server = await startSink(path.resolve(folder), Number(port ?? 0));
  console.log(`listening on ${server.address().port}`);
  for (const signal of ["SIGINT", "SIGTERM"]) process.on(signal, () => server.close(() => process.exit(0)));
}
