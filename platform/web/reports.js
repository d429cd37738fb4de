// What the page says of a result: what was lost or replaced, the two previews,
// and whether the browser keeps the result.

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
