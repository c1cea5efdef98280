// The page's form and the page itself: every control's place, one file
// that works from file:// with no request leaving it.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

import { openPage } from "./page_driver.mjs";
import { examples, kSeed, lakeNames, pagePath, session, sourceDir } from "./page_common.mjs";

describe("form", () => {
  // The form's table, read from its source: kind, name, parent and box.
  const table = [...fs.readFileSync(path.join(sourceDir, "src/app/form_table.h"), "utf8")
    .matchAll(/\{table::(\w+), "(\w+)", "(\w+)", \{(\d+), (\d+), (\d+), (\d+)\}/g)]
    .map(([, kind, name, parent, ...box]) => ({ kind, name, parent, box: box.map(Number) }))
    .filter((c) => c.kind !== "SaveDialog");

  test("every control's box in its parent's client area is the form's table's", async () => {
    assert.equal(table.length, 19);
    const p = await openPage(session.browser, pagePath, { seed: kSeed });
    for (const c of table) {
      const box = await p.boxInParent(c.name);
      // A label sizes itself to its caption: only its corner is laid down.
      const expected = c.kind === "Label" ? c.box.slice(0, 2) : c.box;
      assert.deepEqual(box.slice(0, expected.length), expected, c.name);
      assert.equal(box[4], c.parent, c.name);
    }
    await p.close();
  });

  test("the page is one file of at most 1.5 MB that works from file:// with no request leaving it", async () => {
    assert.ok(fs.statSync(pagePath).size <= 1.5 * 1024 * 1024);
    const p = await openPage(session.browser, pagePath, { seed: kSeed });
    assert.equal(p.url.startsWith(pathToFileURL(pagePath).href), true);
    await p.giveFiles(path.join(examples, "lakes.lst"), path.join(examples, "lake.dat"));
    await p.ready();
    assert.deepEqual(p.requestsLeaving(), []);
    assert.ok(p.requests().length >= 1);
    await p.close();
  });

  test("the two files dropped onto the page are its data folder", async () => {
    const p = await openPage(session.browser, pagePath, { seed: kSeed });
    const files = Object.fromEntries(["lakes.lst", "lake.dat"].map((f) => [f, fs.readFileSync(path.join(examples, f), "latin1")]));
    await p.page.evaluate((given) => {
      const data = new DataTransfer();
      for (const [name, text] of Object.entries(given))
        data.items.add(new File([Uint8Array.from(text, (c) => c.charCodeAt(0))], name));
      document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
    }, files);
    await p.ready();
    assert.deepEqual(await p.comboItems(), lakeNames);
    await p.close();
  });
});
