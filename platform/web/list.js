// The list of the files: a line each, of one height, drawn only where in sight,
// with what each line shows as it is converted, made, held back or failed.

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
// on the line, so that the next Tab goes on from there. A line with the
// focus is drawn again at once, so that the focus is never on the page's
// body between two frames.
function changed(line) {
  let focused = null;
  if (line.element) {
    focused = line.element.contains(document.activeElement) ? document.activeElement : null;
    line.refocus = !focused ? null : focused.matches(".show") ? ".show" : focused.matches("a") ? "a" : ".file";
    line.element.remove();
    results.shown.delete(line.index);
    line.element = null;
  }
  if (focused) drawLines();
  else redraw();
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
