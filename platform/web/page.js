// The page's start: what it learns of the sets from the module, its state,
// its workers, and the controls it listens to; the page's other scripts
// (made one with this by make_page.py) come before it.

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

start();
