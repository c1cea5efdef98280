// Drives the page in the system's chromium the way a user does: gives it the
// files, picks a lake, presses "create ", answers the dialogs; and records
// every request the page makes, letting through only the page's own file.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

import { launch } from "./cdp.mjs";

/// Starts chromium from PATH (or LAKEREPORT_CHROMIUM), headless, with a
/// fresh profile in `profileDir`.
export async function launchBrowser(profileDir) {
  const executablePath = process.env.LAKEREPORT_CHROMIUM
    || execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  fs.mkdirSync(profileDir, { recursive: true });
  const args = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${profileDir}`,
  ];
  // chromium's sandbox refuses to start as root.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return launch(executablePath, args);
}

// Stand-ins for the browser's folder and save-file pickers, which a headless
// browser cannot answer: the folder's files and the name the save picker
// answers with are set by the test, and what is written is kept.
function installPickers() {
  const picker = { files: {}, saveName: null, saved: {} };
  window.__picker = picker;
  const inputHandle = (name) => ({
    kind: "file", name, input: true,
    getFile: async () => {
      if (!(name in picker.files)) throw new DOMException("gone", "NotFoundError");
      return new File([picker.files[name]], name);
    },
    isSameEntry: async (other) => !!other && other.input === true && other.name === name,
  });
  const directory = {
    kind: "directory", name: "data",
    getFileHandle: async (name) => {
      if (!(name in picker.files)) throw new DOMException("not found", "NotFoundError");
      return inputHandle(name);
    },
  };
  window.showDirectoryPicker = async () => directory;
  window.showSaveFilePicker = async () => {
    const name = picker.saveName;
    if (name === null) throw new DOMException("cancelled", "AbortError");
    const handle = name in picker.files ? inputHandle(name) : { kind: "file", name, input: false, isSameEntry: async () => false };
    handle.createWritable = async () => {
      const chunks = [];
      return { write: async (b) => { chunks.push(b); }, close: async () => { picker.saved[name] = new Blob(chunks); } };
    };
    return handle;
  };
}

function withoutPickers() {
  delete window.showDirectoryPicker;
  delete window.showSaveFilePicker;
  delete Window.prototype.showDirectoryPicker;
  delete Window.prototype.showSaveFilePicker;
}

const kDialog = ".cover .dialog.message-box, .cover .dialog.error-report";

/// Opens the page from file:// with the seed in its fragment. `downloads`:
/// the folder downloads go to; `pickers`: the stand-in pickers, else none.
export async function openPage(browser, pagePath, { seed, downloads = null, pickers = false }) {
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 600 });
  const pageUrl = pathToFileURL(pagePath).href;
  const own = (u) => u.split("#")[0] === pageUrl || u.startsWith("data:") || u.startsWith("blob:");
  // Every request the page makes, as the network sees it and as it is
  // held before it goes out; only the page's own ones go on.
  const requests = [];
  page.on("Network.requestWillBeSent", (e) => requests.push(e.request.url));
  page.on("Fetch.requestPaused", (e) => {
    requests.push(e.request.url);
    const answer = own(e.request.url) ? page.send("Fetch.continueRequest", { requestId: e.requestId })
      : page.send("Fetch.failRequest", { requestId: e.requestId, errorReason: "Aborted" });
    answer.catch(() => {});  // a request of a page that has gone
  });
  await page.send("Network.enable");
  await page.send("Fetch.enable", { patterns: [{ urlPattern: "*" }] });
  const errors = [];
  page.on("Runtime.exceptionThrown", (e) => errors.push(e.exceptionDetails.exception?.description || e.exceptionDetails.text));
  await page.evaluateOnNewDocument(pickers ? installPickers : withoutPickers);

  const done = new Map();  // download guid -> name, once completed
  const progress = (e) => { if (e.state === "completed") done.set(e.guid, true); };
  if (downloads) {
    fs.mkdirSync(downloads, { recursive: true });
    await browser.send("Browser.setDownloadBehavior", { behavior: "allowAndName", downloadPath: downloads, eventsEnabled: true });
    browser.on("Browser.downloadProgress", progress);
  }

  const url = `${pageUrl}#seed=${seed}`;
  await page.goto(url);
  await page.waitForSelector('body[data-state="shown"], body[data-state="ready"]');

  const idle = () => page.waitForFunction(
    (sel) => document.body.dataset.busy !== undefined && document.body.dataset.busy === "0" && !document.querySelector(sel),
    kDialog);

  const p = {
    url,
    page,
    requests: () => [...requests],
    requestsLeaving: () => requests.filter((u) => !own(u)),
    errors,
    click: (selector) => page.click(selector),
    giveFiles: (...files) => page.setInputFiles("#files-input", files),
    ready: () => page.waitForSelector('body[data-state="ready"]'),
    idle,
    text: (selector) => page.evaluate((s) => { const e = document.querySelector(s); return (e.captionElement || e).textContent; }, selector),
    comboItems: async () => {
      await page.waitForSelector('body[data-state="ready"]');
      await page.evaluate(() => document.querySelector("#ComboBox1 .arrow").dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
      const items = await page.evaluate(() => [...document.querySelectorAll("#ComboBox1 .list .item")].map((e) => e.textContent));
      await page.keyboard.press("Escape");
      return items;
    },
    // Opens ComboBox1's list and picks item `i` with the mouse.
    pickItem: async (i) => {
      await idle();
      await page.click("#ComboBox1 .arrow");
      await page.clickElement((n) => document.querySelectorAll("#ComboBox1 .list .item")[n], i);
      await idle();
    },
    pressCreate: async () => {
      await idle();
      await page.click("#Button1");
    },
    saveDialog: async () => {
      await page.waitForSelector(".cover .save-dialog");
      return { proposed: await page.evaluate(() => document.querySelector(".save-dialog input.name").value) };
    },
    // Types `name` into the page's save dialog, saves, and gives the bytes
    // of the download once it is complete.
    answerSaveDialog: async (name) => {
      const before = done.size;
      await page.evaluate(() => document.querySelector(".save-dialog input.name").select());
      await page.keyboard.type(name);
      const started = new Promise((resolve) => browser.once("Browser.downloadWillBegin", resolve));
      await page.click(".save-dialog .save");
      const { guid, suggestedFilename } = await started;
      if (suggestedFilename !== name) throw new Error(`download named ${suggestedFilename}, not ${name}`);
      while (!done.has(guid)) await new Promise((r) => setTimeout(r, 20));
      await idle();
      void before;
      return fs.readFileSync(path.join(downloads, guid));
    },
    dialog: async () => {
      await page.waitForSelector(kDialog);
      return page.evaluate((sel) => {
        const e = document.querySelector(sel);
        return {
          kind: e.classList.contains("error-report") ? "error-report" : "message-box",
          title: e.querySelector(".titlebar .title").textContent,
          text: e.querySelector(".message .text").textContent,
          stopIcon: e.querySelector(".message .icon svg") !== null,
          buttons: [...e.querySelectorAll("button")].map((b) => b.textContent),
        };
      }, kDialog);
    },
    answerDialog: async () => {
      await page.click(`${kDialog.split(", ")[0]} button, ${kDialog.split(", ")[1]} button`);
      await page.waitForFunction((sel) => !document.querySelector(sel), kDialog);
    },
    setPickerFolder: (files) => page.evaluate((encoded) => {
      for (const [name, b64] of Object.entries(encoded)) window.__picker.files[name] = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    }, Object.fromEntries(Object.entries(files).map(([n, b]) => [n, b.toString("base64")]))),
    setPickerFile: (name, bytes) => page.evaluate((n, b64) => {
      window.__picker.files[n] = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    }, name, bytes.toString("base64")),
    setPickerSaveName: (name) => page.evaluate((n) => { window.__picker.saveName = n; }, name),
    pickerSaved: async (name) => {
      const b64 = await page.evaluate(async (n) => {
        const blob = window.__picker.saved[n];
        if (!blob) return null;
        const bytes = new Uint8Array(await blob.arrayBuffer());
        let s = "";
        for (const b of bytes) s += String.fromCharCode(b);
        return btoa(s);
      }, name);
      return b64 === null ? null : Buffer.from(b64, "base64");
    },
    // The control's box in its parent's client area, and the parent's name.
    boxInParent: (name) => page.evaluate((n) => {
      const e = document.getElementById(n);
      const parent = document.getElementById(e.dataset.parent);
      const r = e.getBoundingClientRect(), pr = parent.getBoundingClientRect();
      return [Math.round(r.left - pr.left - parent.clientLeft), Math.round(r.top - pr.top - parent.clientTop),
              Math.round(r.width), Math.round(r.height), e.dataset.parent];
    }, name),
    close: async () => {
      if (errors.length) throw new Error(`errors on the page: ${errors.join("; ")}`);
      browser.off("Browser.downloadProgress", progress);
      await page.close();
    },
  };
  return p;
}
