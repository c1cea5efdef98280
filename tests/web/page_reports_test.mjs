// The page's reports, byte for byte lakereport-batch's for the same seed,
// saved as downloads and through the browser's pickers.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { openPage } from "./page_driver.mjs";
import { batchReport, examples, folder, kSeed, kTitle, lakeNames, pagePath, scratch, session } from "./page_common.mjs";

describe("reports", () => {
  test("each lake picked, created and saved as a download equals lakereport-batch's report for the seed", async () => {
    const p = await openPage(session.browser, pagePath, { seed: kSeed, downloads: path.join(scratch, "downloads") });
    await p.giveFiles(path.join(examples, "lakes.lst"), path.join(examples, "lake.dat"));
    assert.deepEqual(await p.comboItems(), lakeNames);
    let proposed = "";
    for (let lake = 1; lake <= lakeNames.length; ++lake) {
      await p.pickItem(lake - 1);
      assert.equal(await p.text("#Label5"), lakeNames[lake - 1]);
      await p.pressCreate();
      const dialog = await p.saveDialog();
      // SaveDialog1 proposes the name last confirmed.
      assert.equal(dialog.proposed, proposed);
      proposed = `lake-${lake}.txt`;
      const saved = await p.answerSaveDialog(proposed);
      assert.ok(saved.equals(batchReport(examples, lake, kSeed)), `lake ${lake}`);
    }
    assert.deepEqual(p.requestsLeaving(), []);
    await p.close();
  });

  test("with the browser's folder and save pickers: lake.dat read afresh at each press, the input never overwritten", async () => {
    const p = await openPage(session.browser, pagePath, { seed: 777, pickers: true });
    await p.setPickerFolder({
      "lakes.lst": fs.readFileSync(path.join(examples, "lakes.lst")),
      "lake.dat": fs.readFileSync(path.join(examples, "lake.dat")),
    });
    await p.click("#pick-folder");
    await p.ready();
    await p.pickItem(3);
    await p.setPickerSaveName("dunmore.txt");
    await p.pressCreate();
    await p.idle();
    assert.ok((await p.pickerSaved("dunmore.txt")).equals(batchReport(examples, 4, 777)));

    // The database changes on disk: the next press reads the new one.
    await p.setPickerFile("lake.dat", Buffer.from("****\r\n1 1 1\r\n12.5 1 1\r\n-1\r\n", "latin1"));
    await p.pickItem(0);
    await p.pressCreate();
    assert.deepEqual(await p.dialog(), { kind: "error-report", title: kTitle, text: "Invalid numeric input.", stopIcon: true, buttons: ["OK"] });
    await p.answerDialog();

    await p.setPickerFile("lake.dat", fs.readFileSync(path.join(examples, "lake.dat")));
    await p.setPickerSaveName("lake.dat");
    await p.pressCreate();
    assert.deepEqual(await p.dialog(), {
      kind: "error-report", title: kTitle, text: 'cannot write "lake.dat": it is the input file "lake.dat"', stopIcon: true, buttons: ["OK"],
    });
    await p.answerDialog();
    assert.ok((await p.pickerSaved("lake.dat")) === null);
    assert.deepEqual(p.requestsLeaving(), []);
    await p.close();
  });

  test("a Latin-1 name is shown by its characters and written into the report as its bytes", async () => {
    const dir = folder("latin-1", {
      "lakes.lst": "M\xfcggelsee\r\n",
      "lake.dat": "**** M\xfcggelsee\r\n32 5 7\r\n31 4 6\r\n30 3 5\r\n-1\r\n",
    });
    const p = await openPage(session.browser, pagePath, { seed: kSeed, downloads: path.join(scratch, "downloads-latin-1") });
    await p.giveFiles(path.join(dir, "lakes.lst"), path.join(dir, "lake.dat"));
    assert.deepEqual(await p.comboItems(), ["M\u00fcggelsee"]);
    await p.pickItem(0);
    assert.equal(await p.text("#Label5"), "M\u00fcggelsee");
    await p.pressCreate();
    await p.saveDialog();
    assert.ok((await p.answerSaveDialog("m.txt")).equals(batchReport(dir, 1, kSeed)));
    await p.close();
  });
});
