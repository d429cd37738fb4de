// A run: the files chosen, each converted by a worker in turn, and a held file
// converted as the user chose.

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
