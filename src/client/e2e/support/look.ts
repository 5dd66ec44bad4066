// Checks of the page as a whole that every screen must pass.
import { mkdir } from "node:fs/promises";
import path from "node:path";
import type { Page } from "playwright-core";
import { SCREENSHOT_DIR } from "./paths";

export interface PageLook {
  scrollsAtPageLevel: boolean;
  bodyBackground: string;
  htmlBackground: string;
  rootClass: string;
}

export function pageLook(page: Page): Promise<PageLook> {
  return page.evaluate(() => {
    const scroller = document.scrollingElement ?? document.documentElement;
    return {
      scrollsAtPageLevel: scroller.scrollHeight > window.innerHeight || scroller.scrollWidth > window.innerWidth,
      bodyBackground: getComputedStyle(document.body).backgroundColor,
      htmlBackground: getComputedStyle(document.documentElement).backgroundColor,
      rootClass: document.querySelector("#root > div")?.className ?? "",
    };
  });
}

export async function screenshot(page: Page, name: string): Promise<void> {
  await mkdir(SCREENSHOT_DIR, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: path.join(SCREENSHOT_DIR, `${name}.png`) });
}
