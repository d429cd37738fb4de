// The names the results take, and how the page shows names and sizes.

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
