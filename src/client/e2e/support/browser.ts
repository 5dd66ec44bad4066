// Debian's Chromium driven by playwright-core, with a fresh profile per session.
import { mkdtemp, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";

const CHROMIUM = process.env.NORVIK_CHROMIUM || "/usr/bin/chromium";
const ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export interface BrowserSession {
  context: BrowserContext;
  page: Page;
  /** Console lines of the page, in order. */
  console: string[];
  close(): Promise<void>;
}

export async function openBrowser(viewport = { width: 520, height: 720 }): Promise<BrowserSession> {
  const profile = await mkdtemp(path.join(os.tmpdir(), "norvik-e2e-profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ARGS,
    viewport,
    locale: "ko-KR",
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const lines: string[] = [];
  page.on("console", (message) => lines.push(message.text()));
  return {
    context,
    page,
    console: lines,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}
