// What the page's tests share: the environment, a browser with a fresh
// profile for each test file, the batch command's reports, fixture folders.
//
// Environment: LAKEREPORT_PAGE (the page), LAKEREPORT_BATCH (the batch
// command), LAKEREPORT_SOURCE (the source tree: examples/ and the form's
// table).
import { after, before } from "node:test";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { launchBrowser } from "./page_driver.mjs";

export const pagePath = process.env.LAKEREPORT_PAGE;
export const sourceDir = process.env.LAKEREPORT_SOURCE;
export const examples = path.join(sourceDir, "examples");
export const kSeed = 12345;
export const kTitle = "lakereport";  // the application title of "lakereport.html", as of the program "lakereport"

export const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "lakereport-page-"));
export const session = { browser: null };

before(async () => { session.browser = await launchBrowser(path.join(scratch, "profile")); });
after(async () => {
  await session.browser?.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

export const batchReport = (dir, lake, seed) =>
  execFileSync(process.env.LAKEREPORT_BATCH, ["--dir", dir, "--lake", String(lake), "--seed", String(seed)]);

export const lakeNames = fs.readFileSync(path.join(examples, "lakes.lst"), "latin1").split("\r\n").filter((n) => n);

// A folder of fixture files in the scratch folder.
export function folder(name, files) {
  const dir = path.join(scratch, name);
  fs.mkdirSync(dir, { recursive: true });
  for (const [file, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, file), text, "latin1");
  return dir;
}
