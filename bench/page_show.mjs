// How soon the page shows the window: the time from the start of the
// navigation to the form built and shown (the page's data-shown-ms), beside
// the load of an empty page from file:// in the same browser, as a ratio.
// Run by hand: node bench/page_show.mjs [build-web/lakereport.html] [runs]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

import { launchBrowser } from "../tests/web/page_driver.mjs";

const pagePath = path.resolve(process.argv[2] || "build-web/lakereport.html");
const runs = Number(process.argv[3] || 20);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "page-show-"));
const blank = path.join(scratch, "blank.html");
fs.writeFileSync(blank, "<!DOCTYPE html><title>blank</title><body></body>");

const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
const browser = await launchBrowser(path.join(scratch, "profile"));
const shown = [], empty = [];
for (let i = 0; i < runs; ++i) {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(blank).href);
  empty.push(await page.evaluate(() => performance.getEntriesByType("navigation")[0].loadEventEnd));
  await page.goto(pathToFileURL(pagePath).href);
  await page.waitForSelector("body[data-shown-ms]");
  shown.push(Number(await page.evaluate(() => document.body.dataset.shownMs)));
  await page.close();
}
await browser.close();
fs.rmSync(scratch, { recursive: true, force: true });
const s = median(shown), e = median(empty);
console.log(`window shown: ${s.toFixed(1)} ms (median of ${runs}); empty page loaded: ${e.toFixed(1)} ms; ratio ${(s / e).toFixed(1)}`);
