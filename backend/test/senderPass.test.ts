// One pass of the sender against a stand-in of its two procedures: every
// batch is mailed once, and only a mail the SMTP server took is marked sent.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { sendPass } from "../sender/send.mjs";

const batch = (email: string, ids: number[], guardianId: string | null) => ({
  notificationIds: ids,
  guardianId,
  email,
  language: "ko",
  timeZone: "Asia/Seoul",
  kinds: ["time_request"],
  items: ids.map((id) => ({
    id,
    kind: "time_request",
    pcId: "pc",
    pcName: "거실-PC",
    payload: { requestedMinutes: 30, message: "" },
    createdAt: "2026-12-16T06:05:00.000Z",
  })),
});

describe("a sender pass", () => {
  let server: Server;
  let url = "";
  const calls: Array<{ fn: string; body: any; apikey: string | undefined }> = [];
  let queue: unknown[] = [];

  beforeAll(async () => {
    server = createServer((req, res) => {
      let text = "";
      req.on("data", (c) => (text += c));
      req.on("end", () => {
        const fn = (req.url ?? "").replace("/rest/v1/rpc/", "");
        calls.push({ fn, body: JSON.parse(text), apikey: req.headers.apikey as string | undefined });
        res.writeHead(200, { "content-type": "application/json" });
        res.end(JSON.stringify(fn === "norvik_sender_take_mails" ? queue : 1));
      });
    });
    await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
    url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise<void>((ok) => server.close(() => ok())));

  it("mails each batch and marks sent only those the SMTP server accepted", async () => {
    calls.length = 0;
    queue = [batch("mom@example.com", [1, 2], "g-mom"), batch("dad@example.com", [3], "g-dad"), batch("new@example.com", [4], null)];
    const sent: Array<{ to: string; subject: string }> = [];
    const transport = {
      async sendMail(mail: { to: string; subject: string }) {
        if (mail.to === "dad@example.com") throw new Error("452 mailbox full");
        sent.push(mail);
      },
    };
    const logged: string[] = [];
    const result = await sendPass(
      { service: { url, key: "sb_secret_0123456789abcdef0123456789abcde" }, consoleUrl: "", from: "Norvik <n@example.org>" },
      transport,
      (line: string) => logged.push(line),
    );
    expect(result).toEqual({ sent: 2, failed: 1 });
    expect(sent.map((m) => m.to)).toEqual(["mom@example.com", "new@example.com"]);
    expect(sent[0]!.subject).toBe("[Norvik] 알림 2건: 시간 요청 2건");
    const marks = calls.filter((c) => c.fn === "norvik_sender_mark_sent").map((c) => c.body);
    expect(marks).toEqual([
      { p_notification_ids: [1, 2], p_guardian_id: "g-mom" },
      { p_notification_ids: [4], p_guardian_id: null },
    ]);
    expect(logged.join("\n")).toContain("dad@example.com failed: 452 mailbox full");
    // The secret key goes as the apikey header only.
    expect(calls.every((c) => c.apikey === "sb_secret_0123456789abcdef0123456789abcde")).toBe(true);
  });

  it("stops the pass when the service cannot be asked, and marks nothing", async () => {
    calls.length = 0;
    await expect(
      sendPass({ service: { url: "http://127.0.0.1:9", key: "sb_secret_x" }, consoleUrl: "", from: "n@example.org" }, { sendMail: async () => {} }),
    ).rejects.toThrow();
    expect(calls).toEqual([]);
  });
});
