// The page's messages: each as its dialog, with the application title and
// its text.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";

import { openPage } from "./page_driver.mjs";
import { folder, kSeed, kTitle, pagePath, session } from "./page_common.mjs";

describe("messages", () => {
  const database = "**** Lake A\r\n10 1 1\r\n9 2 2\r\n-1\r\n";
  const manyNames = Array.from({ length: 101 }, (_, i) => `Lake ${i + 1}\r\n`).join("");
  const cases = [
    { name: "no list", files: { "lake.dat": database }, atStart: true, kind: "message-box",
      text: '"lakes.lst" must placed in the same folder' },
    { name: "more than 100 names", files: { "lakes.lst": manyNames, "lake.dat": database }, atStart: true,
      kind: "message-box", text: '"lakes.lst" holds more than 100 lakes: only the first 100 are listed', items: 100 },
    { name: "no block", files: { "lakes.lst": "Lake A\r\nLake B\r\n", "lake.dat": database }, lake: 1,
      kind: "message-box", text: '"lake.dat" has no block for lake 2: it holds 1 block marker' },
    { name: "a bad token", files: { "lakes.lst": "Lake A\r\n", "lake.dat": "****\r\n1 1 1\r\n12.5 1 1\r\n-1\r\n" }, lake: 0,
      kind: "error-report", text: "Invalid numeric input." },
  ];
  for (const c of cases) {
    test(`${c.name}: its dialog with its text`, async () => {
      const dir = folder(c.name.replace(/ /g, "-"), c.files);
      const p = await openPage(session.browser, pagePath, { seed: kSeed });
      await p.giveFiles(...Object.keys(c.files).map((f) => path.join(dir, f)));
      if (!c.atStart) {
        await p.ready();
        await p.pickItem(c.lake);
        await p.pressCreate();
      }
      assert.deepEqual(await p.dialog(), {
        kind: c.kind, title: kTitle, text: c.text, stopIcon: c.kind === "error-report", buttons: ["OK"],
      });
      await p.answerDialog();
      await p.ready();
      if (c.items !== undefined) assert.equal((await p.comboItems()).length, c.items);
      assert.deepEqual(p.requestsLeaving(), []);
      await p.close();
    });
  }
});
