// The page's front end: the form built from the form's table, the boxes and
// the save dialog, the two input files and the saving of a report. The
// core's handlers run in the module (main.cpp) and call back into the
// object `lakereportPage` for every window operation.
"use strict";

var lakereportPage = (() => {
  // The colours of the form's names: the values of the window's default
  // palette (Qt's Fusion), and the title-bar text colour of the standard
  // Windows scheme, as the window takes them.
  const palette = {
    BtnFace: "#efefef",
    BtnText: "#000000",
    WindowText: "#000000",
    BtnHighlight: "#ffffff",
    BtnShadow: "#9f9f9f",
    WindowFrame: "#767676",
    InactiveCaptionText: "rgb(212, 208, 200)",
    Red: "rgb(255, 0, 0)",
    Aqua: "rgb(0, 255, 255)",
    Olive: "rgb(128, 128, 0)",
  };
  const kCaptionControls = ["Panel6", "Label5", "Label6", "Label7"];  // by the core's Caption
  const kInputs = ["lakes.lst", "lake.dat"];
  const kFileNotFound = 2;
  const kFileAccessDenied = 5;
  const kItemsShown = 8;

  const controls = {};      // name -> the control's element
  const clients = {};       // name -> the element its components are placed in
  const combo = { items: [], index: -1, field: null, list: null };
  let source = null;        // where the input files come from (see useDirectory, useFiles)
  let lastSaveName = "";    // SaveDialog1's FileName: the name last confirmed
  let saveHandle = null;    // the file the save-file picker gave for the report
  let queue = Promise.resolve();

  const element = (tag, className, parent) => {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (parent) parent.appendChild(e);
    return e;
  };
  const place = (e, box) => {
    e.style.left = box.left + "px";
    e.style.top = box.top + "px";
    if (box.width || box.height) {
      e.style.width = box.width + "px";
      e.style.height = box.height + "px";
    }
  };
  const fontOf = (e, font) => {
    if (!font.pixels) return;
    e.style.fontSize = font.pixels + "px";
    e.style.fontWeight = font.bold ? "bold" : "normal";
    e.style.fontStyle = font.italic ? "italic" : "normal";
  };

  // Runs the page's steps one after the other: a handler that waits for a
  // box keeps every later event waiting, as a modal box does.
  // The body's data-busy counts the steps not finished.
  let pending = 0;
  const serially = (step) => {
    document.body.dataset.busy = String(++pending);
    queue = queue.then(step).catch((e) => console.error(e)).finally(() => {
      document.body.dataset.busy = String(--pending);
    });
    return queue;
  };

  // ---- The form -------------------------------------------------------

  function buildPanel(c, parent, parentColor) {
    const e = element("div", "panel", parent);
    place(e, c.bounds);
    const color = c.color ? palette[c.color] : palette.BtnFace;
    e.style.background = color;
    if (c.bevel.singleBorder) e.style.border = "1px solid " + palette.WindowFrame;
    const bevel = c.bevel.outer === "None" ? 0 : c.bevel.width;
    if (bevel > 0) {
      const b = element("div", "bevel", e);
      const raised = c.bevel.outer === "Raised";
      const lit = palette.BtnHighlight, shaded = palette.BtnShadow;
      b.style.borderWidth = bevel + "px";
      b.style.borderColor = raised ? `${lit} ${shaded} ${shaded} ${lit}` : `${shaded} ${lit} ${lit} ${shaded}`;
    }
    const caption = element("div", "caption", e);
    const inset = bevel + c.bevel.borderWidth;
    caption.style.inset = inset + "px";
    caption.textContent = c.caption;
    e.captionElement = caption;
    e.panelColor = color;
    return e;
  }

  function buildLabel(c, parent, parentColor) {
    const e = element("div", "label", parent);
    place(e, c.bounds);
    fontOf(e, c.font);
    if (c.color) e.style.color = palette[c.color];
    e.style.background = parentColor;
    e.textContent = c.caption;
    return e;
  }

  function buildComboBox(c, parent) {
    const e = element("div", "combo", parent);
    place(e, c.bounds);
    fontOf(e, c.font);
    const field = element("input", "field", e);
    field.type = "text";
    field.spellcheck = false;
    field.autocomplete = "off";
    field.value = c.caption;
    const arrow = element("div", "arrow", e);
    const list = element("div", "list", e);
    list.hidden = true;
    combo.field = field;
    combo.list = list;
    // Every edit of the text is a change; the selected item stays.
    field.addEventListener("input", () => serially(() => Module.ccall("page_combo_box1_change", null, [], [], { async: true })));
    field.addEventListener("keydown", (event) => {
      if (event.key === "ArrowDown" && event.altKey) { toggleList(); event.preventDefault(); }
      else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        const next = combo.index + (event.key === "ArrowDown" ? 1 : -1);
        if (next >= 0 && next < combo.items.length) pick(next);
        event.preventDefault();
      } else if (event.key === "Escape" || event.key === "Enter") {
        if (!list.hidden) { list.hidden = true; event.preventDefault(); }
      }
    });
    arrow.addEventListener("mousedown", (event) => { event.preventDefault(); field.focus(); toggleList(); });
    document.addEventListener("mousedown", (event) => { if (!e.contains(event.target)) list.hidden = true; });
    return e;
  }

  function toggleList() {
    const list = combo.list;
    if (!list.hidden) { list.hidden = true; return; }
    list.textContent = "";
    combo.items.forEach((text, i) => {
      const item = element("div", "item" + (i === combo.index ? " current" : ""), list);
      item.textContent = text;
      item.addEventListener("mousedown", (event) => { event.preventDefault(); list.hidden = true; pick(i); });
    });
    list.style.maxHeight = kItemsShown * 13 + "px";
    list.hidden = combo.items.length === 0;
  }

  // A pick of an item by the user: the field takes its text, then the
  // handler runs.
  function pick(i) {
    combo.index = i;
    combo.field.value = combo.items[i];
    serially(() => Module.ccall("page_combo_box1_change", null, [], [], { async: true }));
  }

  function buildButton(c, parent) {
    const e = element("button", "button", parent);
    place(e, c.bounds);
    fontOf(e, c.font);
    if (c.color) e.style.color = palette[c.color];
    e.textContent = c.caption;
    e.addEventListener("click", () => serially(pressCreate));
    return e;
  }

  function buildForm(table) {
    const f = table.form;
    document.title = f.caption;
    const frame = document.getElementById("Form1-frame");
    frame.style.width = f.outer.width + "px";
    frame.style.height = f.outer.height + "px";
    document.getElementById("Form1-title").textContent = f.caption;
    const client = document.getElementById(f.name);
    client.style.fontSize = f.font.pixels + "px";
    client.style.background = palette[f.color];
    client.style.color = palette[f.textColor];
    clients[f.name] = client;
    const colorOf = { [f.name]: palette[f.color] };
    for (const c of table.controls) {
      if (c.kind === "SaveDialog") continue;
      const parent = clients[c.parent];
      let e;
      switch (c.kind) {
        case "Panel":
          e = buildPanel(c, parent, colorOf[c.parent]);
          clients[c.name] = e;
          colorOf[c.name] = e.panelColor;
          break;
        case "Label": e = buildLabel(c, parent, colorOf[c.parent]); break;
        case "ComboBox": e = buildComboBox(c, parent); break;
        case "Button": e = buildButton(c, parent); break;
      }
      e.id = c.name;
      e.dataset.kind = c.kind;
      e.dataset.parent = c.parent;
      const focusable = c.kind === "ComboBox" ? e.querySelector("input") : e;
      focusable.tabIndex = c.tabOrder >= 0 ? c.tabOrder + 1 : -1;
      if (!c.visible) e.style.visibility = "hidden";
      controls[c.name] = e;
    }
  }

  // ---- The boxes and the save dialog ----------------------------------

  // Shows `box` over the page, which takes no input meanwhile, and gives
  // what `answer` resolves with.
  function modal(box, answer) {
    const cover = element("div", "cover", document.body);
    cover.appendChild(box);
    const before = document.activeElement;
    return answer.finally(() => {
      cover.remove();
      if (before && before.focus) before.focus();
    });
  }

  function dialogFrame(caption) {
    const box = element("div", "dialog");
    box.setAttribute("role", "dialog");
    box.setAttribute("aria-modal", "true");
    const bar = element("div", "titlebar", box);
    element("span", "title", bar).textContent = caption;
    const close = element("span", "close", bar);
    close.textContent = "\u00d7";
    const body = element("div", "body", box);
    return { box, body, close };
  }

  const kStopIcon =
    '<svg width="32" height="32" viewBox="0 0 32 32" aria-hidden="true"><circle cx="16" cy="16" r="15" fill="#d40000" stroke="#7f0000"/>' +
    '<path d="M10 10L22 22M22 10L10 22" stroke="#fff" stroke-width="3.5" stroke-linecap="round"/></svg>';

  // The simple message box (no icon) or the error report (the stop icon):
  // the application title, the text and one button "OK", which also
  // answers Enter and Esc.
  function messageBox(caption, text, stopIcon) {
    const { box, body, close } = dialogFrame(caption);
    box.classList.add(stopIcon ? "error-report" : "message-box");
    const row = element("div", "message", body);
    if (stopIcon) element("div", "icon", row).innerHTML = kStopIcon;
    const label = element("div", "text", row);
    label.textContent = text;
    const buttons = element("div", stopIcon ? "buttons right" : "buttons", body);
    const ok = element("button", "dialog-button", buttons);
    ok.textContent = "OK";
    const answer = new Promise((resolve) => {
      ok.addEventListener("click", resolve);
      close.addEventListener("click", resolve);
      box.addEventListener("keydown", (event) => {
        if (event.key === "Enter" || event.key === "Escape") { event.preventDefault(); resolve(); }
      });
    });
    const shown = modal(box, answer);
    ok.focus();
    return shown;
  }

  // The page's save dialog, where the browser has no save-file picker: a
  // name for the download, proposed as SaveDialog1 proposes it (the name
  // last confirmed), of the one type "output.txt".
  function pageSaveDialog() {
    const { box, body, close } = dialogFrame("Save As");
    box.classList.add("save-dialog");
    const grid = element("div", "fields", body);
    element("label", "", grid).textContent = "File name:";
    const name = element("input", "name", grid);
    name.type = "text";
    name.value = lastSaveName;
    element("label", "", grid).textContent = "Files of type:";
    element("div", "type", grid).textContent = "output.txt";
    const buttons = element("div", "buttons right", body);
    const save = element("button", "dialog-button save", buttons);
    save.textContent = "Save";
    const cancel = element("button", "dialog-button cancel", buttons);
    cancel.textContent = "Cancel";
    const update = () => { save.disabled = name.value === ""; };
    update();
    name.addEventListener("input", update);
    const answer = new Promise((resolve) => {
      save.addEventListener("click", () => resolve(name.value));
      cancel.addEventListener("click", () => resolve(null));
      close.addEventListener("click", () => resolve(null));
      box.addEventListener("keydown", (event) => {
        if (event.key === "Enter" && name.value !== "") { event.preventDefault(); resolve(name.value); }
        else if (event.key === "Escape") { event.preventDefault(); resolve(null); }
      });
    });
    const shown = modal(box, answer);
    name.focus();
    return shown;
  }

  async function saveDialog() {
    saveHandle = null;
    if (typeof window.showSaveFilePicker === "function") {
      const options = { types: [{ description: "output.txt", accept: { "text/plain": [".txt"] } }] };
      if (lastSaveName) options.suggestedName = lastSaveName;
      if (source && source.directory) options.startIn = source.directory;
      try {
        saveHandle = await window.showSaveFilePicker(options);
      } catch (e) {
        if (e && e.name === "AbortError") return null;
        throw e;
      }
      lastSaveName = saveHandle.name;
      return lastSaveName;
    }
    const name = await pageSaveDialog();
    if (name === null) return null;
    lastSaveName = name;
    return name;
  }

  // Saves the report: into the file the picker gave (the browser writes it
  // beside and puts it in place when it is complete), or as a download.
  // Gives the text of a failure, or null.
  async function writeReport(name, bytes) {
    if (saveHandle) {
      const handle = saveHandle;
      saveHandle = null;
      try {
        for (const input of kInputs) {
          const inputHandle = await inputFileHandle(input);
          if (inputHandle && (await handle.isSameEntry(inputHandle)))
            return `cannot write "${name}": it is the input file "${input}"`;
        }
        const writable = await handle.createWritable();
        await writable.write(bytes);
        await writable.close();
        return null;
      } catch (e) {
        if (e && e.name === "NotAllowedError") return `cannot write "${name}": File access denied`;
        return `cannot write "${name}": ${e && e.message ? e.message : e}`;
      }
    }
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const link = element("a", "", document.body);
    link.href = url;
    link.download = name;
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    return null;
  }

  // ---- The input files ------------------------------------------------

  async function inputFileHandle(name) {
    if (!source || !source.directory) return null;
    try {
      return await source.directory.getFileHandle(name);
    } catch (e) {
      return null;
    }
  }

  // Reads `name` afresh from where the user gave it and hands its bytes,
  // or the failure to read it, to the module.
  async function loadInput(name) {
    let bytes = null, code = kFileNotFound;
    try {
      let file = null;
      if (source && source.directory) file = await (await source.directory.getFileHandle(name)).getFile();
      else if (source && source.files) file = source.files.get(name) || null;
      if (file) bytes = new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      // A file not in the folder is not found; one the browser may not read
      // (taken away, or changed since it was given as a file) is denied.
      code = e && (e.name === "NotFoundError" || e.name === "TypeMismatchError") ? kFileNotFound : kFileAccessDenied;
    }
    if (bytes === null) {
      Module.ccall("page_set_input_failure", null, ["string", "number"], [name, code]);
      return;
    }
    const buffer = Module._page_input_buffer(bytes.length);
    HEAPU8.set(bytes, buffer);
    Module.ccall("page_set_input", null, ["string", "number", "number"], [name, buffer, bytes.length]);
  }

  async function pressCreate() {
    await loadInput("lake.dat");
    await Module.ccall("page_button1_click", null, [], [], { async: true });
  }

  // The data folder is given: FormCreate runs once, on its files.
  let folderGiven = null;
  const folderPromise = new Promise((resolve) => { folderGiven = resolve; });

  function useDirectory(handle) {
    source = { directory: handle };
    folderGiven();
  }

  // Files from the folder input or dropped: the two input files by name;
  // from a folder input only those directly in the folder.
  function useFiles(fileList) {
    const files = new Map();
    for (const file of fileList) {
      const path = file.webkitRelativePath || file.name;
      if (path.split("/").length > 2) continue;
      if (kInputs.includes(file.name)) files.set(file.name, file);
    }
    source = { files };
    folderGiven();
  }

  function askForFolder() {
    const prompt = document.getElementById("folder-prompt");
    prompt.hidden = false;
    const pickButton = document.getElementById("pick-folder");
    const folderInput = document.getElementById("folder-input");
    const filesInput = document.getElementById("files-input");
    if (typeof window.showDirectoryPicker === "function") {
      pickButton.addEventListener("click", async () => {
        try {
          useDirectory(await window.showDirectoryPicker({ id: "lakereport-data", mode: "read" }));
        } catch (e) {
          if (!e || e.name !== "AbortError") console.error(e);
        }
      });
    } else {
      pickButton.addEventListener("click", () => folderInput.click());
    }
    folderInput.addEventListener("change", () => useFiles(folderInput.files));
    filesInput.addEventListener("change", () => useFiles(filesInput.files));
    document.addEventListener("dragover", (event) => event.preventDefault());
    document.addEventListener("drop", async (event) => {
      event.preventDefault();
      if (source) return;
      const items = [...event.dataTransfer.items].filter((item) => item.kind === "file");
      // A dropped folder, where the browser gives it as a handle.
      if (items.length === 1 && typeof items[0].getAsFileSystemHandle === "function") {
        const handle = await items[0].getAsFileSystemHandle();
        if (handle && handle.kind === "directory") return useDirectory(handle);
      }
      useFiles(event.dataTransfer.files);
    });
    return folderPromise.then(() => { prompt.hidden = true; });
  }

  // ---- Start ----------------------------------------------------------

  // The test-only seed of the URL fragment "#seed=S" (0 to 4294967295).
  function fixedSeed() {
    const match = /(?:^#|&)seed=(\d{1,10})(?:&|$)/.exec(location.hash);
    if (!match || Number(match[1]) > 4294967295) return null;
    return Number(match[1]);
  }

  async function start() {
    const file = decodeURIComponent(location.pathname.split("/").pop() || "lakereport.html");
    const seed = fixedSeed();
    Module.ccall("page_start", null, ["string", "number", "number"], [file, seed === null ? 0 : seed, seed === null ? 0 : 1]);
    buildForm(JSON.parse(Module.UTF8ToString(Module._page_form_table())));
    document.getElementById("Form1-frame").hidden = false;
    document.body.dataset.state = "shown";
    document.body.dataset.shownMs = performance.now().toFixed(1);  // since the page's navigation began
    await askForFolder();
    await serially(async () => {
      await loadInput("lakes.lst");
      await Module.ccall("page_form_create", null, [], [], { async: true });
    });
    combo.field.focus();
    document.body.dataset.state = "ready";
  }

  return {
    start,
    comboIndex: () => combo.index,
    appendItem: (text) => { combo.items.push(text); return 1; },
    setCaption: (control, text) => {
      const e = controls[kCaptionControls[control]];
      (e.captionElement || e).textContent = text;
    },
    showLabel5: () => { controls.Label5.style.visibility = "visible"; },
    saveDialog,
    messageBox,
    writeReport,
    useDirectory,
    useFiles,
  };
})();

var Module = { onRuntimeInitialized: () => lakereportPage.start() };
