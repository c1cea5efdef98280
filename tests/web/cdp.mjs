// A small client of the Chrome DevTools Protocol over chromium's
// --remote-debugging-pipe, with node's built-ins only: chromium reads
// commands from its fd 3 and writes answers and events to its fd 4, each
// message JSON ended by a NUL byte. A page is a target attached in flat mode:
// its commands and events carry the session's id.
import { spawn } from "node:child_process";
import { EventEmitter } from "node:events";

const kPollMs = 20;
const kWaitMs = 30000;

class Connection extends EventEmitter {
  constructor(input, output, said) {
    super();
    this.input = input;
    this.nextId = 1;
    this.pending = new Map();  // id -> { resolve, reject, method }
    let buffered = [];
    output.on("data", (chunk) => {
      let start = 0;
      for (let end = chunk.indexOf(0); end !== -1; start = end + 1, end = chunk.indexOf(0, start)) {
        buffered.push(chunk.subarray(start, end));
        this.dispatch(JSON.parse(Buffer.concat(buffered).toString("utf8")));
        buffered = [];
      }
      if (start < chunk.length) buffered.push(chunk.subarray(start));
    });
    output.on("close", () => {
      for (const { reject, method } of this.pending.values()) reject(new Error(`${method}: the browser closed; it said:\n${said()}`));
      this.pending.clear();
    });
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const call = this.pending.get(message.id);
      if (!call) return;
      this.pending.delete(message.id);
      if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
      else call.resolve(message.result);
    } else {
      this.emit(message.sessionId ? `${message.sessionId}:${message.method}` : message.method, message.params);
    }
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.input.write(JSON.stringify(message) + "\0");
    });
  }
}

/// Starts `executablePath` with `args` and the pipe; gives the browser.
export function launch(executablePath, args) {
  const child = spawn(executablePath, [...args, "--remote-debugging-pipe", "about:blank"],
    { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
  // The end of what it says, for when it goes away unasked.
  let said = "";
  child.stderr.on("data", (chunk) => { said = (said + chunk.toString("utf8")).slice(-4000); });
  return new Browser(child, new Connection(child.stdio[3], child.stdio[4], () => said));
}

class Browser {
  constructor(child, connection) {
    this.child = child;
    this.connection = connection;
    this.exited = new Promise((resolve) => child.once("exit", resolve));
  }

  /// Commands and events of the browser itself (downloads).
  send(method, params) { return this.connection.send(method, params); }
  on(event, listener) { this.connection.on(event, listener); }
  once(event, listener) { this.connection.once(event, listener); }
  off(event, listener) { this.connection.off(event, listener); }

  async newPage() {
    const { targetId } = await this.send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await this.send("Target.attachToTarget", { targetId, flatten: true });
    const page = new Page(this.connection, targetId, sessionId);
    await Promise.all([page.send("Page.enable"), page.send("Runtime.enable")]);
    return page;
  }

  async close() {
    await Promise.race([this.send("Browser.close").catch(() => {}), this.exited]);
    const late = setTimeout(() => this.child.kill("SIGKILL"), 5000);
    await this.exited;
    clearTimeout(late);
  }
}

// A function and its arguments as an expression of the page.
const call = (fn, args) => `(${fn})(...${JSON.stringify(args)})`;

class Page {
  constructor(connection, targetId, sessionId) {
    this.connection = connection;
    this.targetId = targetId;
    this.sessionId = sessionId;
    this.keyboard = {
      // Inserts `text` as typed, in place of the selection.
      type: (text) => this.send("Input.insertText", { text }),
      press: async (key) => {
        const { code, keyCode } = kKeys[key];
        const common = { key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode };
        await this.send("Input.dispatchKeyEvent", { type: "rawKeyDown", ...common });
        await this.send("Input.dispatchKeyEvent", { type: "keyUp", ...common });
      },
    };
  }

  send(method, params) { return this.connection.send(method, params, this.sessionId); }
  on(event, listener) { this.connection.on(`${this.sessionId}:${event}`, listener); }

  /// Navigates to `url` and waits for its load event.
  async goto(url) {
    const loaded = new Promise((resolve) => this.connection.once(`${this.sessionId}:Page.loadEventFired`, resolve));
    const { errorText } = await this.send("Page.navigate", { url });
    if (errorText) throw new Error(`cannot open ${url}: ${errorText}`);
    await loaded;
  }

  /// The value of `fn(...args)` in the page (awaited when a promise).
  async evaluate(fn, ...args) {
    const { result, exceptionDetails } = await this.send("Runtime.evaluate",
      { expression: call(fn, args), awaitPromise: true, returnByValue: true, userGesture: true });
    if (exceptionDetails) throw new Error(exceptionDetails.exception?.description || exceptionDetails.text);
    return result.value;
  }

  /// Waits until `fn(...args)` is true in the page; gives its value.
  async waitForFunction(fn, ...args) {
    const until = Date.now() + kWaitMs;
    for (;;) {
      // A page between two documents has no context to evaluate in: try again.
      const value = await this.evaluate(fn, ...args).catch(() => undefined);
      if (value) return value;
      if (Date.now() > until) throw new Error(`waited ${kWaitMs} ms for ${call(fn, args)}`);
      await new Promise((resolve) => setTimeout(resolve, kPollMs));
    }
  }

  waitForSelector(selector) { return this.waitForFunction((s) => document.querySelector(s) !== null, selector); }

  /// Clicks the middle of the element that `fn(...args)` gives with the mouse.
  async clickElement(fn, ...args) {
    const where = await this.waitForFunction(new Function(`
      const e = ${call(fn, args)};
      if (!e) return null;
      e.scrollIntoView({ block: "nearest", inline: "nearest" });
      const r = e.getBoundingClientRect();
      return r.width > 0 && r.height > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;`));
    const mouse = { ...where, button: "left", clickCount: 1 };
    await this.send("Input.dispatchMouseEvent", { type: "mouseMoved", x: where.x, y: where.y });
    await this.send("Input.dispatchMouseEvent", { type: "mousePressed", ...mouse });
    await this.send("Input.dispatchMouseEvent", { type: "mouseReleased", ...mouse });
  }

  /// Clicks the first element that matches `selector`.
  click(selector) { return this.clickElement((s) => document.querySelector(s), selector); }

  setViewport({ width, height }) {
    return this.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile: false });
  }

  evaluateOnNewDocument(fn) { return this.send("Page.addScriptToEvaluateOnNewDocument", { source: `(${fn})()` }); }

  /// Gives the file input that matches `selector` the files `paths`.
  async setInputFiles(selector, paths) {
    const { result } = await this.send("Runtime.evaluate", { expression: `document.querySelector(${JSON.stringify(selector)})` });
    if (!result.objectId) throw new Error(`no ${selector}`);
    await this.send("DOM.setFileInputFiles", { files: paths, objectId: result.objectId });
  }

  close() { return this.connection.send("Target.closeTarget", { targetId: this.targetId }); }
}

const kKeys = { Escape: { code: "Escape", keyCode: 27 }, Enter: { code: "Enter", keyCode: 13 } };
