"use strict";
// What each set is as text, from the module: the alternate set's characters
// with its control codes as Unicode's; the PC set with its control codes as
// controls but for 14h and 15h, which the PC shows as the pilcrow and the
// section sign. On the screen, line ends are line ends, other control codes of
// the alternate set a middle dot and its codes that name no character a white
// square; the PC set shows its own glyphs.
const isControl = (code) => code < 0x20 || code === 0x7f;
const lineEnd = { 10: "\n", 13: "", 9: "\t" };
const isUnnamed = (c) => c.codePointAt(0) >= 0xe000 && c.codePointAt(0) <= 0xe0ff;
// The parts of a name that say its set, as the README names files: what a
// result is given, and what is taken off a source's name first.
const extension = { alternate: ".alt", pc: ".pc", "utf-8": ".utf8.txt" };
const setName = { alternate: "the alternate set", pc: "the PC set", "utf-8": "UTF-8 text" };
const setPart = /\.(alt|pc|utf8\.txt|utf8)$/i;
const byId = (id) => document.getElementById(id);

// An error with where it came from; a stack that does not say what the error
// was (Firefox's) follows the error's own words.
function described(error) {
  const words = String(error);
  const stack = error?.stack ?? "";
  return stack.startsWith(words) ? stack : `${words}\n${stack}`;
}

// All that the page holds: what it learnt of the sets at its start, the files
// chosen, the conversion that runs and the results of the last one.
const page = {
  workerUrl: null,
  tables: null,
  asText: null,
  shown: null,
  chosen: [],
  // Where each file dropped from a folder was in it; a file chosen from a
  // folder says so itself.
  droppedPath: new WeakMap(),
  // Each conversion has a number; one that a newer conversion has replaced
  // (other files or other sets chosen while it ran) is stopped and changes
  // nothing on the page any more.
  conversions: 0,
  running: null,
  // Every worker that runs: the run's, a held file's conversion, the zip's.
  // Cancel and a new choice end them all.
  workers: new Set(),
  saved: [],
  zipUrl: null,
  // Whether results were let go of in this tab, which the browser may still
  // be holding.
  released: false,
  // The one pair of previews, below the list, and the line it shows.
  preview: byId("preview"),
  previewOf: null,
};

const pathOf = (file) => page.droppedPath.get(file) || file.webkitRelativePath || file.name;

class Cancelled extends Error {}
class Replaced extends Error {}
// What a worker answered when it could not do what was asked.
class Failed extends Error {
  constructor(said) {
    super(said.message || said.reason);
    this.said = said;
  }
}
class TooLarge extends Error {
  constructor(size) {
    super(`${size} bytes`);
    this.size = size;
  }
}

// A worker for one conversion or one zip, asked one thing at a time; stopping
// it ends it at once, and what was asked of it, or is asked of it after,
// fails with the reason given.
function startWorker() {
  const worker = new Worker(page.workerUrl);
  let asked = null;
  let stoppedBy = null;
  const answer = (settle) => { const waiting = asked; asked = null; if (waiting) settle(waiting); };
  worker.onmessage = ({ data }) => {
    if (data.kind === "progress") asked?.progress(data.done);
    else answer(({ resolve, reject }) => (data.kind === "failed" ? reject(new Failed(data)) : resolve(data)));
  };
  worker.onerror = (event) => {
    event.preventDefault();
    answer(({ reject }) => reject(new Failed({ reason: "fault", message: event.message || "the worker failed" })));
  };
  const handle = {
    ask: (message, progress = () => {}) => new Promise((resolve, reject) => {
      if (stoppedBy) { reject(stoppedBy); return; }
      asked = { resolve, reject, progress };
      worker.postMessage(message);
    }),
    stop(reason) {
      stoppedBy ??= reason;
      worker.terminate();
      page.workers.delete(handle);
      answer(({ reject }) => reject(reason));
    },
  };
  page.workers.add(handle);
  return handle;
}

// Ends every worker that runs, each with the reason given.
const stopWorkers = (reason) => { for (const worker of [...page.workers]) worker.stop(reason); };

async function start() {
  const refused = (words) => {
    byId("status").className = "refused";
    byId("status").textContent = words;
  };
  let learnt;
  try {
    page.workerUrl = URL.createObjectURL(new Blob([byId("worker").textContent, described.toString()], { type: "text/javascript" }));
    const worker = startWorker();
    learnt = await worker.ask({ kind: "tables" });
    worker.stop();
  } catch (error) {
    refused(error instanceof Failed && error.said.reason === "no-webassembly"
      ? "This page needs WebAssembly, which this browser does not allow here: it can convert nothing."
      : "This page needs to work in the background (a Web Worker), which this browser does not allow here: it can convert nothing.");
    return;
  }
  const characters = (codes) => Array.from(codes, (c) => String.fromCodePoint(c));
  const alternate = characters(learnt.characters.alternate);
  const pc = characters(learnt.characters.pc);
  page.tables = learnt.tables;
  page.asText = { alternate, pc: characters(learnt.characters.pcText) };
  page.shown = {
    alternate: alternate.map((c, code) =>
      code in lineEnd ? lineEnd[code] : isControl(code) || (code >= 0x80 && code < 0xa0) ? "\u00b7" : isUnnamed(c) ? "\u25a1" : c),
    // 00h shows as a blank on the PC, as a space here, never as a raw NUL.
    pc: pc.map((c, code) => (code in lineEnd ? lineEnd[code] : code === 0 ? " " : c)),
  };
  fillChart();
  measureLines();
  window.addEventListener("resize", measureLines);
  byId("results-view").addEventListener("scroll", redraw);
  listen();
  offerTargets();
  byId("controls").disabled = false;
  document.body.dataset.ready = "yes";
}

// The chart's rows, four codes a row, from the sets as the page shows them.
function fillChart() {
  const body = document.querySelector("#chart tbody");
  for (let row = 0x80; row < 0x100; row += 4) {
    const line = document.createElement("tr");
    for (let code = row; code < row + 4; code++) {
      const cells = [code.toString(16).toUpperCase() + "h", page.shown.alternate[code], page.shown.pc[code]];
      cells.forEach((text, at) => {
        const cell = document.createElement(at ? "td" : "th");
        if (!at) cell.scope = "row";
        cell.textContent = text;
        line.append(cell);
      });
    }
    body.append(line);
  }
  // A link to the chart opens it.
  document.querySelector('a[href="#chart"]').addEventListener("click", () => { byId("chart").open = true; });
}

function listen() {
  // The files chosen are kept and the input emptied, so that choosing the
  // same files again (edited since) is a choice too.
  // A folder's files come with their paths in it, its own name first.
  for (const input of [byId("files"), byId("folder")]) {
    input.addEventListener("change", () => {
      if (!input.files.length) return;
      page.chosen = [...input.files];
      input.value = "";
      convertAll();
    });
  }
  // Files dropped anywhere on the page are taken as if chosen; while they are
  // dragged over it, the page shows where they go.
  let dragged = 0;
  const dragging = (on) => document.body.classList.toggle("dragging", on);
  document.addEventListener("dragenter", () => { dragged++; dragging(true); });
  document.addEventListener("dragleave", () => { if (--dragged <= 0) { dragged = 0; dragging(false); } });
  document.addEventListener("dragover", (event) => event.preventDefault());
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    dragged = 0;
    dragging(false);
    const items = [...event.dataTransfer.items].filter((item) => item.kind === "file");
    if (!items.length) return;
    // The entries are taken before the event ends, after which they are gone.
    const entries = items.map((item) => item.webkitGetAsEntry?.() ?? item.getAsFile()).filter(Boolean);
    filesOf(entries).then((files) => { page.chosen = files; convertAll(); },
      () => { byId("status").textContent = "The files dropped could not be read."; });
  });
  // Cancel goes away as it is pressed: the focus goes to what it did.
  byId("cancel").addEventListener("click", () => {
    stopWorkers(new Cancelled());
    byId("status").focus();
  });
  // Where the browser can write into a folder the user picks, the files
  // chosen are converted again straight into it, each result streamed to
  // its file and none kept in memory; elsewhere the zip.
  const intoFolder = byId("into-folder");
  if ("showDirectoryPicker" in window) {
    intoFolder.addEventListener("click", async () => {
      if (!page.chosen.length) {
        byId("status").textContent = "Choose the files first, then the folder to save them into.";
        return;
      }
      let folder;
      try {
        folder = await window.showDirectoryPicker({ mode: "readwrite" });
      } catch {
        return;
      }
      convertAll(folder);
    });
  }
  // The targets offered first, so that the conversion sees the target kept.
  document.querySelectorAll('input[name="from"]').forEach((radio) => radio.addEventListener("change", offerTargets));
  for (const radio of document.querySelectorAll('input[type="radio"]')) radio.addEventListener("change", () => convertAll());
}

// The files of dropped entries, a folder's files in the order of their names,
// each with its path.
async function filesOf(entries) {
  const files = [];
  for (const entry of entries) {
    if (entry instanceof Blob) {
      files.push(entry);
    } else if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      page.droppedPath.set(file, entry.fullPath.replace(/^\//, ""));
      files.push(file);
    } else if (entry.isDirectory) {
      // A folder gives its entries a batch at a time, until an empty one.
      const reader = entry.createReader();
      const inside = [];
      for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (!batch.length) break;
        inside.push(...batch);
      }
      inside.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
      files.push(...(await filesOf(inside)));
    }
  }
  return files;
}

// The files' own set is not offered as what to make: when the one chosen is
// taken away, the target is UTF-8 text, the common task, or for UTF-8 text
// the PC set.
function offerTargets() {
  const from = choice("from");
  const targets = [...document.querySelectorAll('input[name="to"]')];
  for (const target of targets) target.disabled = target.value === from;
  if (targets.find((target) => target.checked).disabled)
    (targets.find((target) => target.value === "utf-8" && !target.disabled) ?? targets.find((target) => !target.disabled)).checked = true;
}

function choice(name) {
  return document.querySelector(`input[name="${name}"]:checked`).value;
}

// A character does not survive when what it becomes shows otherwise.
function lostOf(from, to, tallies) {
  const counts = new Map();
  if (from === "utf-8" || to === "utf-8") return counts;
  const t = page.tables[to];
  const source = page.asText[from], target = page.asText[to];
  tallies.forEach((n, code) => {
    if (!n || code < 0x80 || source[code] === target[t[code]] || isControl(t[code]) || isUnnamed(source[code])) return;
    const what = `${source[code]} to ${target[t[code]]}`;
    counts.set(what, (counts.get(what) || 0) + n);
  });
  return counts;
}

function preview(bytes, set) {
  let text = "";
  let lines = 0;
  for (const byte of bytes) {
    text += page.shown[set][byte];
    if (byte === 10 && ++lines === 12) break;
  }
  return text;
}

const isUtf16 = (set) => set === "utf-16le" || set === "utf-16be";

// The first lines of UTF-8 text (or of UTF-16 text, named by `set`); a
// character cut off at the end of the bytes kept is left out.
// Control codes show as Unicode's pictures of them (␀, ␛...), as the chart
// shows them; a line end is a line end.
const textPreview = (bytes, set = "utf-8") => new TextDecoder(set).decode(bytes, { stream: true }).split("\n").slice(0, 12).join("\n")
  .replace(/\r(?=\n|$)/g, "").replace(/[\x00-\x08\x0b-\x1f\x7f]/g, (c) => String.fromCodePoint(c === "\x7f" ? 0x2421 : 0x2400 + c.charCodeAt(0)));

// A character as the report names it: spaces, controls and marks of no width
// by their number, as nothing would show.
function named(character) {
  return /^[\p{Z}\p{C}]$/u.test(character)
    ? `U+${character.codePointAt(0).toString(16).toUpperCase().padStart(4, "0")}` : character;
}

const times = (n) => (n === 1 ? "once" : n === 2 ? "twice" : `${n} times`);

function replacedReport(to, { replaced, others }) {
  const said = replaced.map(({ character, count, codes }) => {
    // A code below 20h shows as nothing: it is said by its number (¶ to 14h).
    const anyControl = [...codes].some(isControl);
    const became = [...codes].map((code) => (isControl(code) ? `${code.toString(16).toUpperCase().padStart(2, "0")}h`
      : page.asText[to][code])).join(anyControl ? " " : "");
    const shownAs = became === "" ? "nothing" : became === " " ? "a space" : became;
    return `${named(String.fromCodePoint(character))} to ${shownAs}, ${times(count)}`;
  });
  if (others) said.push(`other characters, ${times(others)}`);
  return said.length ? `Replaced: ${said.join("; ")}.` : "Nothing lost.";
}

function lossReport(from, to, made) {
  // UTF-16 becomes UTF-8 whole, and either set as UTF-8 text does.
  if (isUtf16(from)) return to === "utf-8" ? "Nothing lost." : replacedReport(to, made);
  if (from === "utf-8") return replacedReport(to, made);
  const counts = lostOf(from, to, made.tallies);
  return counts.size ? "Lost: " + [...counts].map(([what, n]) => `${what}, ${times(n)}`).join("; ") + "." : "Nothing lost.";
}

// A browser that cannot keep so large a blob still makes it, and fails only
// when it is saved: its last byte, read back, tells.
//
// A result below 64 KiB is not read back: the browser's limits are counted in
// hundreds of MiB, and a read for each of a folder's thousands of small files
// would take longer than their conversion.
async function kept(blob, from = 0) {
  if (!blob.size || blob.size < from) return;
  try {
    await blob.slice(blob.size - 1).arrayBuffer();
  } catch {
    throw new TooLarge(blob.size);
  }
}

// The source's name with the new set's part in place of its own: the part
// that says its set (.alt, .pc, .utf8.txt, .utf8), else its last extension,
// is taken off, and
// .alt, .pc or .utf8.txt put on: letter.alt becomes letter.utf8.txt, and
// today.utf8.txt today.alt. A name that is taken already, in any case, by an
// earlier result or by a folder of the results, gets " (2)", " (3)"... before
// the extension, so that unpacking the zip, or saving into one folder,
// overwrites none of them and meets no file where a folder must be.
//
// A file from a folder keeps its folders before its name (old/letters/a.pc),
// each folder's name cleaned as the file's is.
function nameFor(sourcePath, to, taken) {
  const parts = partsOf(sourcePath);
  const sourceName = parts.pop() ?? "";
  const folders = parts.map((part) => `${part}/`).join("");
  const dot = sourceName.lastIndexOf(".");
  const stem = cleaned(setPart.test(sourceName) && sourceName.replace(setPart, "") !== ""
    ? sourceName.replace(setPart, "") : dot > 0 ? sourceName.slice(0, dot) : sourceName);
  const fitted = (suffix) => {
    const encoder = new TextEncoder();
    let cut = [...stem];
    while (cut.length && encoder.encode(cut.join("") + suffix).length > 240) cut.pop();
    return cut.join("") + suffix;
  };
  let name = folders + fitted(extension[to]);
  for (let n = 2; taken.has(name.toLowerCase()); n++) name = folders + fitted(` (${n})${extension[to]}`);
  return name;
}

// The names of a path as the results take them, cleaned. What a folder's name
// cannot hold on the systems that unpack the zip (\ : * ? " < > | and the
// control codes) becomes _, as do the marks that turn the direction of text,
// which browsers take out of the names they save; a name that Windows keeps
// for a device (CON, NUL, COM1, LPT1.txt...) gets _ after that part. A name
// is cut, a whole character at a time, to 240 bytes of UTF-8: file systems
// take 255, and a browser saves into the name with its own ending added
// (Chromium's .crdownload), failing without a word where that is longer.
const partsOf = (path) => path.split("/").filter((part) => part !== "" && part !== "." && part !== "..").map(cleaned);
// A name's leading dots would hide the result, and Windows drops trailing dots
// and spaces: each is a "_".
const cleaned = (name) => name.replace(/[\\:*?"<>|\p{Cc}\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/gu, "_")
  .replace(/^(con|prn|aux|nul|com[1-9]|lpt[1-9])(?=\.|$)/i, "$1_")
  .replace(/^\.+|[. ]+$/g, (dots) => "_".repeat(dots.length));

// The folders that the result of a file at this path goes into, in lower
// case, added to the names that no result may take.
function foldersOf(path, folders) {
  const parts = partsOf(path);
  for (let end = 1; end < parts.length; end++) folders.add(parts.slice(0, end).join("/").toLowerCase());
}

// A size as people read it: bytes below 1 KiB, else KiB, MiB or GiB.
function sizeOf(bytes) {
  if (bytes < 1024) return `${bytes} byte${bytes === 1 ? "" : "s"}`;
  const units = ["KiB", "MiB", "GiB"];
  let unit = -1;
  let size = bytes;
  do { size /= 1024; unit++; } while (size >= 1024 && unit < units.length - 1);
  return `${size < 10 ? size.toFixed(1) : Math.round(size)} ${units[unit]}`;
}

// A file's name as a part of the page's words, isolated, so that a name
// written right to left, or with a character that turns the text, turns
// nothing around it.
function nameOf(name) {
  const isolated = document.createElement("bdi");
  isolated.textContent = name;
  return isolated;
}

// The results: a line for each file, of one height, in a view that scrolls;
// only the lines in sight, and a few around them, are on the page at all, so
// that the 50 000th file costs what the first did. A line is its name, a bar
// while the file is converted, then what became of it, the link that saves
// it and a button that shows the file and its result below the list.
const results = {
  lines: [],
  shown: new Map(),
  lineHeight: 0,
  drawing: false,
};

// The height of a line, from the rows the page's width gives it: every line
// is drawn again where it changes.
function measureLines() {
  const style = getComputedStyle(document.documentElement);
  const height = parseFloat(style.fontSize) * 2.25 * parseFloat(style.getPropertyValue("--file-rows"));
  if (height === results.lineHeight) return;
  results.lineHeight = height;
  byId("results").style.height = `${results.lines.length * height}px`;
  for (const [index, element] of results.shown) element.style.top = `${index * height}px`;
  redraw();
}

function clearLines() {
  results.lines = [];
  results.shown.clear();
  byId("results").replaceChildren();
  byId("results").style.height = "0px";
}

function addLine(path) {
  const line = { path, index: results.lines.length, progress: 0, bar: null, report: null, lost: false, save: null, element: null };
  results.lines.push(line);
  byId("results").style.height = `${results.lines.length * results.lineHeight}px`;
  redraw();
  return line;
}

// A line changed: drawn again at the next frame if it is in sight, with the
// focus where it was: on the same control where the line has it still, else
// on the line, so that the next Tab goes on from there.
function changed(line) {
  if (line.element) {
    const focused = line.element.contains(document.activeElement) ? document.activeElement : null;
    line.refocus = !focused ? null : focused.matches(".show") ? ".show" : focused.matches("a") ? "a" : ".file";
    line.element.remove();
    results.shown.delete(line.index);
    line.element = null;
  }
  redraw();
}

function redraw() {
  if (results.drawing) return;
  results.drawing = true;
  requestAnimationFrame(() => {
    results.drawing = false;
    drawLines();
  });
}

function drawLines() {
  const view = byId("results-view");
  const height = results.lineHeight;
  const first = Math.max(0, Math.floor(view.scrollTop / height) - 20);
  const last = Math.min(results.lines.length, Math.ceil((view.scrollTop + view.clientHeight) / height) + 20);
  for (const [index, element] of results.shown) {
    if (index >= first && index < last) continue;
    // The line with the focus stays, wherever the list is scrolled.
    if (element.contains(document.activeElement)) continue;
    element.remove();
    results.shown.delete(index);
    results.lines[index].element = null;
  }
  for (let index = first; index < last; index++) {
    const line = results.lines[index];
    if (line.element) continue;
    line.element = elementOf(line, index);
    results.shown.set(index, line.element);
    // In the list's order, so that what is read and tabbed through is the
    // order seen.
    let after = null;
    for (const [other, element] of results.shown)
      if (other > index && (!after || other < after.index)) after = { index: other, element };
    byId("results").insertBefore(line.element, after?.element ?? null);
    // The focus goes back to the line only where it is lost still: a control
    // that the user went to before this frame keeps it.
    const lost = !document.activeElement || document.activeElement === document.body;
    if (line.refocus && lost) (line.element.querySelector(line.refocus) ?? line.element).focus();
    line.refocus = null;
  }
}

function elementOf(line, index) {
  const element = document.createElement("li");
  element.className = "file";
  // Focused by the page alone, where a control of it went away.
  element.tabIndex = -1;
  element.style.top = `${index * results.lineHeight}px`;
  element.setAttribute("aria-posinset", index + 1);
  element.setAttribute("aria-setsize", results.lines.length);
  const name = document.createElement("span");
  name.className = "name";
  name.append(nameOf(line.path));
  element.append(name, " ");
  if (line.report === null) {
    const progress = document.createElement("progress");
    progress.max = 1;
    progress.value = line.progress;
    progress.setAttribute("aria-label", `Converting ${line.path}`);
    element.append(progress);
    line.bar = progress;
  }
  const report = document.createElement("span");
  report.className = line.lost ? "lost" : "lost nothing-lost";
  report.append(...(line.report ?? []));
  element.title = report.textContent;
  element.append(report);
  const controls = document.createElement("span");
  controls.className = "controls";
  if (line.save) controls.append(line.save(), " ", showButton(line));
  if (line.actions) controls.append(...line.actions(), ...(line.views ? [" ", showButton(line)] : []));
  if (controls.childNodes.length) element.append(" ", controls);
  return element;
}

function showButton(line) {
  const show = document.createElement("button");
  show.type = "button";
  show.className = "show";
  show.textContent = page.previewOf === line ? "Hide" : "Show";
  show.setAttribute("aria-label", `${show.textContent} ${line.path}`);
  show.setAttribute("aria-expanded", String(page.previewOf === line));
  show.setAttribute("aria-controls", "preview");
  show.addEventListener("click", () => togglePreview(line));
  return show;
}

// What the page shows of a result made: what was lost, and the link that
// saves it, drawn with its line.
function showMade(line, made, entry, from, to, folder) {
  // The set said beside the result: the one the page found, or the one the
  // user chose for a file held back.
  const said = made.kept ? `${alreadySaid(made.found)}; kept as it is.`
    : (made.found && made.found.verdict !== "ascii" && made.found.verdict !== "empty"
      ? `From ${made.found.words}: ` : made.chosen ? `From ${setName[from]}: ` : "") + lossReport(from, to, made);
  Object.assign(line, { report: [said], lost: !made.kept && !said.endsWith("Nothing lost."), entry, from, to, folder,
    actions: null, views: null });
  line.save = () => {
    const save = document.createElement("span");
    if (folder) {
      save.append("Written into the folder as ", nameOf(entry.name), ".");
      return save;
    }
    const link = document.createElement("a");
    // The link's address is made when the link is first pointed at, focused
    // or used, not for every result: each costs the browser a call to another
    // process, and a folder's thousands of results ask for none not saved.
    link.href = entry.url ?? "#";
    const address = () => {
      entry.url ??= URL.createObjectURL(entry.blob);
      link.href = entry.url;
    };
    for (const event of ["pointerdown", "focus", "click", "contextmenu"]) link.addEventListener(event, address);
    // The zip keeps the folders; a link saves the file alone.
    link.download = entry.name.slice(entry.name.lastIndexOf("/") + 1);
    link.append("Save ", nameOf(link.download), ` (${sizeOf(entry.blob.size)})`);
    link.dataset.bytes = entry.blob.size;
    save.append(link);
    return save;
  };
  changed(line);
}

// The first bytes of the file and of its result, shown side by side below
// the list: one file's at a time, read again when asked for, so that the
// page keeps no preview of the files it is not showing.
async function togglePreview(line) {
  const views = page.preview;
  const before = page.previewOf;
  page.previewOf = null;
  if (before) changed(before);
  if (before === line) {
    views.hidden = true;
    return;
  }
  const { entry, from, to, folder } = line;
  const head = async (blob) => new Uint8Array(await blob.slice(0, 4096).arrayBuffer());
  let source, result;
  try {
    source = await head(entry.file);
    result = line.views ? source : await head(entry.blob ?? await writtenFile(folder, entry.name));
  } catch {
    views.hidden = true;
    byId("preview-name").textContent = "";
    return;
  }
  // Results replaced while the file was read are no longer shown.
  if (!results.lines.includes(line)) return;
  byId("preview-name").replaceChildren(nameOf(line.path));
  if (line.views) {
    const [first, second] = line.views;
    byId("source-caption").textContent = `Read as ${setName[first]}`;
    byId("result-caption").textContent = `Read as ${setName[second]}`;
    byId("source-view").textContent = preview(source, first);
    byId("result-view").textContent = preview(source, second);
  } else {
    const text = from === "utf-8" || isUtf16(from);
    byId("source-caption").textContent = text ? "The text" : "As the old machine shows it";
    byId("result-caption").textContent = "The result";
    byId("source-view").textContent = text ? textPreview(source, from) : preview(source, from);
    byId("result-view").textContent = to === "utf-8" ? textPreview(result) : preview(result, to);
  }
  views.hidden = false;
  page.previewOf = line;
  changed(line);
}

// The file of this path in a folder that the results were written into.
async function writtenFile(folder, path) {
  const names = path.split("/");
  const name = names.pop();
  for (const part of names) folder = await folder.getDirectoryHandle(part);
  return (await folder.getFileHandle(name)).getFile();
}

// What the page says of a file that it could not convert. A fault of the
// page's own goes to the console too, for whoever mends it.
function failureOf(file, error) {
  const { reason, offset, read, message } = error instanceof Failed ? error.said : { reason: "fault", message: described(error) };
  if (error instanceof TooLarge) return `: its result, ${sizeOf(error.size)}, is more than this browser can keep; nothing to save.`;
  if (reason === "not-utf-8") return ` is not UTF-8 text: its byte at offset ${offset} is not part of a character; nothing to save.`;
  if (reason === "utf-16") return " looks like UTF-16 text without the mark that says so, which this page does not read: convert it into UTF-8 first (iconv -f UTF-16LE -t UTF-8); nothing to save.";
  if (reason === "not-utf-16") return " begins as UTF-16 text but is not UTF-16 further on; nothing to save.";
  if (reason === "changed") return read === file.size ? " changed while it was read; nothing to save."
    : ` changed while it was read (${read} bytes of ${file.size}); nothing to save.`;
  if (reason === "unreadable") return " could not be read.";
  if (reason === "unwritable") return ": its result could not be written into the folder; nothing saved.";
  console.error(`alttopc: ${file.name}: ${message}`);
  return " could not be converted: the page met a fault of its own, which the browser's console shows.";
}

// The results let go of, their links' addresses revoked; the browser frees
// their bytes when it next collects its garbage.
function forgetSaved() {
  eachInTurn(page.saved.filter(({ url }) => url).map(({ url }) => url), (url) => URL.revokeObjectURL(url));
  if (page.zipUrl) URL.revokeObjectURL(page.zipUrl);
  page.released ||= page.saved.some(({ blob }) => blob?.size) || page.zipUrl !== null;
  page.saved = [];
  page.zipUrl = null;
  page.preview.hidden = true;
  page.previewOf = null;
  byId("all").replaceChildren();
}

const pause = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// One file converted, its result kept. A browser frees the results that the
// page let go of only when it collects its garbage, in its own time (Chromium
// counts them against what it can keep until then), so a result that could
// not be kept, after results were let go of, is made again after waits that
// give the browser that time, before the page says that it cannot keep it.
async function convertOne(worker, message, progressed, waiting) {
  for (const wait of [1000, 2000, 4000, 8000, 16000, null]) {
    const made = await worker.ask(message, progressed);
    try {
      if (made.blob) await kept(made.blob, 1 << 16);
      return made;
    } catch (error) {
      if (wait === null || !page.released) throw error;
    }
    waiting();
    await collected(wait);
  }
}

// A wait in which the browser collects its garbage: memory taken and let go
// of again is what makes a collection come soon, where an idle page may wait
// for one a long time.
async function collected(milliseconds) {
  for (let step = 0; step < 8; step++) {
    new Uint8Array(64 << 20);
    await pause(milliseconds / 8);
  }
}

function offerZip() {
  const all = byId("all");
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = "Make one zip of the results";
  button.addEventListener("click", async () => {
    const entries = page.saved;
    button.disabled = true;
    all.append(" Making the zip…");
    const worker = startWorker();
    byId("cancel").hidden = false;
    let said;
    try {
      const { blob } = await worker.ask({ kind: "zip", entries: entries.map(({ name, blob, modified }) => ({ name, blob, modified })) });
      await kept(blob);
      if (entries !== page.saved) return;
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = "converted.zip";
      link.textContent = `Save ${link.download} (${sizeOf(blob.size)})`;
      link.dataset.bytes = blob.size;
      page.zipUrl = link.href;
      all.replaceChildren(link);
      link.focus();
      return;
    } catch (error) {
      if (error instanceof Replaced) return;
      // Cancelled: the button again, for a zip asked for once more.
      if (error instanceof Cancelled) {
        button.disabled = false;
        all.replaceChildren(button);
        return;
      }
      const reason = error instanceof Failed ? error.said.reason : "fault";
      if (reason === "fault" && !(error instanceof TooLarge)) console.error(`alttopc: the zip: ${error.said?.message ?? described(error)}`);
      said = reason === "too-large-for-zip"
        ? "The results together are too large for a zip (4 GiB at most); save them one by one."
        : error instanceof TooLarge
          ? `The zip, ${sizeOf(error.size)}, is more than this browser can keep; save the results one by one.`
          : "The zip could not be made; save the results one by one.";
    } finally {
      worker.stop();
      if (!page.workers.size) byId("cancel").hidden = true;
    }
    if (entries === page.saved) all.replaceChildren(said);
  });
  all.replaceChildren(button);
}

// Each item given to `step`, the page given its turn every 2000, so that a
// folder of 50 000 files keeps it answering.
async function eachInTurn(items, step) {
  for (let at = 0; at < items.length; at += 2000) {
    if (at) await pause(0);
    items.slice(at, at + 2000).forEach(step);
  }
}

async function convertAll(folder = null) {
  const chosen = page.chosen;
  if (!chosen.length) return;
  // Once files are chosen, they can be converted again into a folder.
  byId("into-folder").hidden = !("showDirectoryPicker" in window);
  const from = choice("from"), to = choice("to");
  const status = byId("status");
  const cancel = byId("cancel");
  const run = ++page.conversions;
  stopWorkers(new Replaced());
  page.running = null;
  forgetSaved();
  clearLines();
  // In the order of their paths, as a folder lists them; so are the results
  // and the zip's entries.
  const paths = [];
  await eachInTurn(chosen, (file) => paths.push(pathOf(file)));
  if (run !== page.conversions) return;
  // The browser's own sort of strings, many times faster than one with a
  // function to compare: each path with its place after a NUL, which sorts
  // before every character a path holds. Only the sort itself is one task.
  const keys = [];
  await eachInTurn(paths, (path) => keys.push(`${path}\0${keys.length}`));
  if (run !== page.conversions) return;
  keys.sort();
  const files = [];
  await eachInTurn(keys, (key) => {
    const at = Number(key.slice(key.lastIndexOf("\0") + 1));
    files.push({ file: chosen[at], path: paths[at] });
  });
  if (run !== page.conversions) return;
  const taken = new Set();
  await eachInTurn(files, ({ path }) => foldersOf(path, taken));
  if (run !== page.conversions) return;
  const worker = startWorker();
  page.running = worker;
  const saved = page.saved;
  status.textContent = `Converting ${files.length} file${files.length === 1 ? "" : "s"}…`;
  cancel.hidden = false;
  let failed = 0;
  let held = 0;
  let cancelled = false;
  let firstMade = null;
  // The status is a live region, which a screen reader reads out at each
  // change: it says how far the run is once a second at most.
  let said = performance.now();
  for (const [index, { file, path }] of files.entries()) {
    const line = addLine(path);
    // The count of files done, and how far the current one is.
    const progressed = (done) => {
      showProgress(line, done, file.size);
      if (performance.now() - said < 1000) return;
      said = performance.now();
      status.textContent = `Converting ${index + 1} of ${files.length}: ${path}, ${sizeOf(done)} of ${sizeOf(file.size)}…`;
    };
    progressed(0);
    const waiting = () => { status.textContent = `Converting ${index + 1} of ${files.length}: ${path}, waiting for the browser to free the results let go of…`; };
    // The result's name is taken before it is made, and given back if
    // nothing is made.
    const entry = { name: nameFor(path, to, taken), file };
    taken.add(entry.name.toLowerCase());
    saved.push(entry);
    try {
      const made = await convertOne(worker, { kind: "convert", file, from, to, folder, name: entry.name }, progressed, waiting);
      if (run !== page.conversions) return;
      if (made.kind === "held") {
        // Its name stays taken, for the conversion the user may still ask for.
        saved.pop();
        held++;
        showHeld(line, made, entry, from, to, folder, run);
        continue;
      }
      Object.assign(entry, { blob: made.blob, modified: file.lastModified });
      showMade(line, made, entry, made.from, to, folder);
      firstMade ??= line;
    } catch (error) {
      saved.pop();
      taken.delete(entry.name.toLowerCase());
      if (run !== page.conversions) return;
      if (error instanceof Cancelled) {
        Object.assign(line, { report: ["Cancelled; nothing to save."] });
        changed(line);
        cancelled = true;
        break;
      }
      failed++;
      Object.assign(line, { report: [nameOf(file.name), failureOf(file, error)], lost: true });
      changed(line);
    }
  }
  worker.stop();
  page.running = null;
  // A held file's conversion may still run, which Cancel still reaches.
  cancel.hidden = page.workers.size === 0;
  if (saved.length > 1 && !folder) offerZip();
  // One file chosen is shown at once, as the user will look at it.
  if (files.length === 1 && firstMade) {
    await togglePreview(firstMade);
    if (run !== page.conversions) return;
  }
  // The lines in sight drawn before the page says it is done.
  drawLines();
  status.textContent = cancelled
    ? `Cancelled; ${saved.length} of ${files.length} converted.`
    : (failed ? `Done; ${failed} not converted.` : "Done.") + waitingFor(held);
}

// How far a file's conversion is, on its line's bar.
function showProgress(line, done, size) {
  if (size) line.progress = done / size;
  if (line.bar) line.bar.value = line.progress;
}

const waitingFor = (count) => (count ? ` ${count} ${count === 1 ? "file waits" : "files wait"} for your choice.` : "");

// What the page says of a file in the set to make already.
function alreadySaid(found) {
  return found.verdict === "empty" ? "Empty" : found.verdict === "ascii" ? found.words
    : `${found.words[0].toUpperCase()}${found.words.slice(1)} already`;
}

// What the page says of a file that it did not convert, with a button for
// each conversion the user may still choose: from each of the two likeliest
// sets, or, for a file that looks like another set than the one chosen,
// anyway.
function showHeld(line, { why, found }, entry, from, to, folder, run) {
  const likeliest = [found.set, found.second].filter((set) => set === "alternate" || set === "pc");
  const inOrder = [...new Set([...likeliest, "alternate", "pc"])];
  const sets = inOrder.filter((set) => set !== to);
  const said = {
    unsure: `Cannot tell its set: it reads as ${found.words}; not converted.`,
    other: `Looks like ${found.words}, which this page does not read; not converted.`,
    binary: "Is not text; not converted.",
    looks: `Looks like ${found.words}, not ${setName[from]}; not converted.`,
  }[why];
  const button = (label, source, anyway) => {
    const element = document.createElement("button");
    element.type = "button";
    element.textContent = label;
    element.setAttribute("aria-label", `${label}: ${line.path}`);
    element.addEventListener("click", () => convertHeld(line, entry, source, to, folder, run, anyway));
    return element;
  };
  const actions = why === "looks" ? () => [button("Convert it anyway", from, true)]
    : () => sets.flatMap((set, i) => [...(i ? [" "] : []), button(`From ${setName[set]}`, set, true)]);
  Object.assign(line, { report: [said], lost: true, entry, from, to, folder, actions,
    views: why === "looks" ? null : inOrder });
  changed(line);
}

// A file held back, converted as the user chose, its result added to the
// others.
async function convertHeld(line, entry, from, to, folder, run, anyway) {
  if (run !== page.conversions) return;
  Object.assign(line, { report: null, actions: null, views: null, progress: 0 });
  if (page.previewOf === line) togglePreview(line);
  changed(line);
  const worker = startWorker();
  // Cancel reaches it as it reaches a run.
  byId("cancel").hidden = false;
  try {
    const progressed = (done) => showProgress(line, done, entry.file.size);
    // As any file of the folder: its result checked kept, and made again
    // once the browser has freed what the page let go of.
    const made = await convertOne(worker, { kind: "convert", file: entry.file, from, to, folder, name: entry.name, anyway },
      progressed, () => {});
    if (run !== page.conversions) return;
    Object.assign(entry, { blob: made.blob, modified: entry.file.lastModified });
    page.saved.push(entry);
    showMade(line, { ...made, chosen: true }, entry, from, to, folder);
    const status = byId("status");
    status.textContent = status.textContent.replace(/ \d+ files? waits? for your choice\.$/,
      waitingFor(results.lines.filter((other) => other.actions).length));
    if (page.saved.length > 1 && !folder) offerZip();
  } catch (error) {
    if (run !== page.conversions || error instanceof Replaced) return;
    Object.assign(line, error instanceof Cancelled ? { report: ["Cancelled; nothing to save."] }
      : { report: [nameOf(entry.file.name), failureOf(entry.file, error)], lost: true });
    changed(line);
  } finally {
    worker.stop();
    if (!page.workers.size) byId("cancel").hidden = true;
  }
}

start();
