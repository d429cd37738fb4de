"use strict";
// The page puts the functions that both share after this script:
// described().
// The translator's WebAssembly modules: the SIMD build where the browser has
// SIMD, the plain one elsewhere.
const SIMD_MODULE = "@SIMD_MODULE@";
const PLAIN_MODULE = "@PLAIN_MODULE@";

const bytesOf = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
const started = (async () => {
  const simd = bytesOf(SIMD_MODULE);
  const { instance } = await WebAssembly.instantiate(WebAssembly.validate(simd) ? simd : bytesOf(PLAIN_MODULE));
  return instance.exports;
})();
let translator, blockSize;

// Each request is one message, and has one answer; a worker that is no
// longer wanted is ended by the page, wherever it is.
onmessage = async ({ data }) => {
  try {
    translator = await started;
  } catch {
    postMessage({ kind: "failed", reason: "no-webassembly" });
    return;
  }
  blockSize = translator.block_size();
  verdicts ??= namesOf(translator.guess_verdict_count, translator.guess_verdict_word);
  candidates ??= namesOf(translator.guess_set_count, translator.guess_set_key);
  try {
    postMessage(data.kind === "tables" ? tablesOf() : data.kind === "zip" ? await zipOf(data.entries) : await convert(data));
  } catch (error) {
    postMessage(error instanceof Failed ? { kind: "failed", ...error.said }
      : { kind: "failed", reason: "fault", message: described(error) });
  }
};

// A failure that the page tells the user of, with what it says.
class Failed extends Error {
  constructor(said) {
    super(said.reason);
    this.said = said;
  }
}

// What the page shows each set with, and the tables it counts losses by.
function tablesOf() {
  const characters = (address) => new Uint32Array(translator.memory.buffer, address, 256).slice();
  const table = (toPc) => new Uint8Array(translator.memory.buffer, translator.table(toPc ? 1 : 0), 256).slice();
  return { kind: "tables", tables: { pc: table(true), alternate: table(false) },
    characters: { alternate: characters(translator.alternate_characters()), pc: characters(translator.pc_characters()),
      pcText: characters(translator.pc_text_characters()) } };
}

const block = () => new Uint8Array(translator.memory.buffer, translator.block(), blockSize);
const output = (length) => new Uint8Array(translator.memory.buffer, translator.utf8_output(), length);

// The first `count` bytes of the block, translated where they are: through
// the program's table (the bytes from 80h up counted first), into UTF-8
// text, or from UTF-8 text (`last`: the file ends with them). What they
// become is a view of the module's memory, good until the next block.
function translateBlock(count, from, to, last) {
  if (from === "utf-8") {
    const made = translator.utf8_read(count, last ? 1 : 0);
    if (made < 0) throw new Failed({ reason: "not-utf-8", offset: translator.utf8_bad_offset() });
    return output(made);
  }
  if (to === "utf-8") return output(translator.to_utf8(from === "pc" ? 1 : 0, count));
  translator.tally(count);
  translator.translate(to === "pc" ? 1 : 0, 0, count);
  return block().subarray(0, count);
}

// What the module replaced in UTF-8 text: each character with the codes it
// became and how often, and a count of the others.
function replacedOf(to) {
  const distinct = translator.utf8_distinct();
  const words = new Uint32Array(translator.memory.buffer, translator.utf8_replaced(), 2 * distinct).slice();
  const replaced = [];
  for (let i = 0; i < distinct; i++) {
    const length = translator.spelled(to === "pc" ? 1 : 0, words[2 * i]);
    replaced.push({ character: words[2 * i], count: words[2 * i + 1],
      codes: new Uint8Array(translator.memory.buffer, translator.spelling(), length).slice() });
  }
  return { replaced, others: translator.utf8_others() };
}

// The result is kept as it is made, a blob each 32 MiB, so that the browser
// takes each in while the next is read, not all of it at the end; a blob
// made of blobs copies nothing.
const pieceSize = 32 << 20;
const partSize = 512 << 10;
const smallPart = 64 << 10;

// Where a result goes as it is made: into blobs kept for a link, or, where
// the user gave a folder, straight into a file of it, which the browser puts
// in place only when it is whole (an older file of that name is kept until
// then, and kept as it was when the conversion fails or is stopped).
function blobSink(to) {
  const pieces = [];
  let parts = [];
  let partsLength = 0;
  return {
    // A blob copies the view it is made of when it is made. Firefox hands a
    // part of 1 MiB or more to another process when a link is made to the
    // result, stopping the page for as long. A small part is copied to be
    // put in the result's blob at its end, since each blob costs Chromium a
    // call to another process: a small file's result is one blob.
    write(part) {
      for (let at = 0; at < part.length; at += partSize) {
        const view = part.subarray(at, at + partSize);
        parts.push(view.length < smallPart ? view.slice() : new Blob([view]));
      }
      partsLength += part.length;
      if (partsLength >= pieceSize) {
        pieces.push(new Blob(parts));
        parts = [];
        partsLength = 0;
      }
    },
    finish: async () => new Blob([...pieces, ...parts], { type: to === "utf-8" ? "text/plain;charset=utf-8" : "application/octet-stream" }),
    abort() {},
  };
}

async function folderSink(folder, path) {
  const unwritable = () => { throw new Failed({ reason: "unwritable" }); };
  const names = path.split("/");
  const name = names.pop();
  try {
    for (const part of names) folder = await folder.getDirectoryHandle(part, { create: true });
    const writable = await (await folder.getFileHandle(name, { create: true })).createWritable();
    return {
      write: (part) => writable.write(part).catch(unwritable),
      async finish() { await writable.close().catch(unwritable); return null; },
      abort: () => writable.abort().catch(() => {}),
    };
  } catch {
    return unwritable();
  }
}

// One file into the sink of its result, read a piece at a time; the answer
// says what the page shows of it. From "own", the file's own set, found
// first; from a set the user chose, a file that looks like another set is
// held back unless the user said to convert it anyway. A file held back is
// read no further, and nothing of it is written.
async function convert({ file, from, to, folder, name, anyway }) {
  const own = from === "own";
  let found = null;
  let pieces = piecesOf(file);
  let along = false;
  if (own || (from !== "utf-8" && !anyway)) {
    // The first piece, read once, serves the guess and the conversion: a set
    // the user chose is only checked, on that piece. A file's own set is
    // found on the whole file: beyond its first piece, the guess goes on
    // over the pieces as they are converted by what the first says. A
    // verdict that holds the file back stands only on the whole file, read
    // for it first.
    const first = await pieces();
    pieces = replayed(first, pieces);
    found = await guessOf(replayed(first, async () => null));
    if (own && file.size > readSize) {
      if (wayOf(found, from, to).why) found = await guessOf(piecesOf(file));
      else along = true;
    }
    const way = wayOf(found, from, to);
    if (way.why) return { kind: "held", why: way.why, found };
    from = way.from;
  }
  const made = await convertBy(file, from, to, folder, name, pieces, along);
  if (!made.guessedAgain) return { ...made, found: own || made.kept ? found : null };
  // The file's end changed its verdict: converted again, read once more, by
  // the whole file's.
  found = made.found;
  const way = wayOf(found, "own", to);
  if (way.why) return { kind: "held", why: way.why, found };
  return { ...await convertBy(file, way.from, to, folder, name, piecesOf(file), false), found };
}

// How a file is read by the verdict found: from the set the user chose, or
// from its own (`from` "own"), or as it is where it is in the set to make
// already; or not at all, held back, and why.
function wayOf(found, from, to) {
  const held = heldBack(found, from, to);
  if (held && held !== "already") return { why: held };
  return { from: held ? to : from === "own" ? sourceOf(found) : from };
}

// The file from a set into the sink, or kept as it is where it is in the set
// to make already; `along`: the guess goes on over every piece but the first,
// and where the whole file's verdict is not what the conversion was made by,
// nothing is kept, and the answer is guessedAgain with that verdict.
async function convertBy(file, from, to, folder, name, pieces, along) {
  const sink = folder ? await folderSink(folder, name) : blobSink(to);
  const watch = watched(file, along ? guessedAlong(pieces) : pieces);
  const byWhole = along ? () => {
    const found = guessFound();
    if (wayOf(found, "own", to).from !== from) throw new GuessedAgain(found);
  } : () => {};
  try {
    // A file in the set to make already is kept as it is, among the results.
    if (from === to) return { ...await copyInto(sink, file, watch, byWhole), from, kept: true };
    return { ...await convertInto(sink, file, from, to, watch, byWhole, along), from };
  } catch (error) {
    await sink.abort();
    if (error instanceof GuessedAgain) return { guessedAgain: true, found: error.found };
    throw error;
  }
}

class GuessedAgain extends Error {
  constructor(found) {
    super("guessed again");
    this.found = found;
  }
}

// The pieces, each after the first fed to the guess as it is taken; the
// module's block is free then (see convertInto).
function guessedAlong(pieces) {
  let first = true;
  let decided = false;
  return async () => {
    const piece = await pieces();
    if (piece && !first && !decided) decided = guessFeed(piece);
    first = false;
    return piece;
  };
}

// The pieces of a file, with what its first and last bytes were as they were
// read, to be read again once the rest is: Firefox reads a file as it is
// now, not as it was when chosen, so that a file overwritten while it is
// read would give a result that it never held, of the same size. Such a
// change is seen where it touched the start or the end; one inside alone,
// or bytes added at the end of a file read in pieces, Firefox does not let
// the page see. (Chromium refuses any read of a file changed since it was
// chosen: "could not be read".)
const sampleSize = 64 << 10;
function watched(file, pieces) {
  let head = null;
  let tail = new Uint8Array(0);
  const next = async () => {
    const piece = await pieces();
    if (piece) {
      head ??= piece.slice(0, sampleSize);
      const kept = new Uint8Array(Math.min(sampleSize, tail.length + piece.length));
      const fromPiece = Math.min(piece.length, kept.length);
      kept.set(tail.subarray(tail.length - (kept.length - fromPiece)));
      kept.set(piece.subarray(piece.length - fromPiece), kept.length - fromPiece);
      tail = kept;
    }
    return piece;
  };
  const same = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);
  // Throws "changed" where the file is not what was read; `read`, the bytes
  // that were.
  const unchanged = async (read) => {
    if (read !== file.size) throw new Failed({ reason: "changed", read });
    if (!head) return;
    const again = async (at, length) => new Uint8Array(await file.slice(at, at + length).arrayBuffer());
    let start, end;
    try {
      [start, end] = await Promise.all([again(0, head.length), again(file.size - tail.length, tail.length)]);
    } catch {
      throw new Failed({ reason: "unreadable" });
    }
    if (!same(start, head) || !same(end, tail)) throw new Failed({ reason: "changed", read });
  };
  return { next, unchanged };
}

// A piece already read, given first, then the rest as they come.
function replayed(first, rest) {
  let given = false;
  return async () => {
    if (given) return rest();
    given = true;
    return first;
  };
}

// The guess's verdicts and candidate sets by the module's numbers, as it
// names them.
const textAt = (address) => {
  const bytes = new Uint8Array(translator.memory.buffer, address);
  return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
};
const namesOf = (count, name) => Array.from({ length: count() }, (_, i) => textAt(name(i)));
let verdicts, candidates;

// Which set the file is in, as altguess says it, from its pieces: read up to
// where the rest cannot change the verdict.
async function guessOf(nextPiece) {
  translator.guess_start();
  for (;;) {
    const value = await nextPiece();
    if (!value || guessFeed(value)) break;
  }
  return guessFound();
}

// A piece more for the guess, through the module's block; true once the rest
// cannot change the verdict.
function guessFeed(value) {
  for (let at = 0; at < value.length; at += blockSize) {
    const part = value.subarray(at, at + blockSize);
    block().set(part);
    if (translator.guess_read(part.length)) return true;
  }
  return false;
}

function guessFound() {
  const result = translator.guess_result();
  const line = new TextDecoder().decode(new Uint8Array(translator.memory.buffer, translator.guess_words(), translator.guess_words_length()));
  return { verdict: verdicts[result & 0xff], set: candidates[(result >> 8) & 0xff], second: candidates[(result >> 16) & 0xff],
    bigEndian: (result >> 24) === 1, words: line.slice(line.indexOf("  ") + 2) };
}

// Where a file's own set is what the page reads it from: ASCII, the same in
// every set, from the alternate set, whose codes below 80h are ASCII's.
// UTF-16 text is read as the text it is.
function sourceOf(found) {
  if (found.verdict === "utf-16") return found.bigEndian ? "utf-16be" : "utf-16le";
  return found.verdict === "utf-8" ? "utf-8" : found.verdict === "pc" ? "pc" : "alternate";
}

// Why a file is not converted, or null. From its own set: a set the page
// cannot tell or does not read, not text, or the set it is to become. From
// a set the user chose: a file that reads as another set.
function heldBack(found, from, to) {
  const { verdict } = found;
  if (from === "own") {
    if (verdict === "unsure" || verdict === "other" || verdict === "binary") return verdict;
    if (verdict === to || ((verdict === "ascii" || verdict === "empty") && to !== "utf-8")) return "already";
    return null;
  }
  // Text chosen as UTF-8 that is not is refused as it is read, where it
  // stops being UTF-8.
  if (from === "utf-8") return null;
  const looksLike = verdict === "other" ? found.set : verdict;
  return [...candidates, "utf-8", "utf-16"].includes(looksLike) && looksLike !== from ? "looks" : null;
}

// The file, read a piece at a time, while the next piece is read: a slice
// of a file is read away from the worker's thread, so that reading goes on
// while a piece is translated (a file's stream gives its bytes through the
// thread, and Firefox read it at half the speed). A read that fails is the
// file's failure, "unreadable"; one that fails when no one waits for it any
// more is no error of the page's.
const readSize = 8 << 20;
function piecesOf(file) {
  let at = 0;
  const read = () => {
    if (at >= file.size) return null;
    // A file read whole needs no slice, which is a blob of its own.
    const piece = (at === 0 && file.size <= readSize ? file : file.slice(at, at + readSize)).arrayBuffer();
    piece.catch(() => {});
    at += readSize;
    return piece;
  };
  const pending = [read(), read()];
  return async () => {
    const piece = pending.shift();
    pending.push(read());
    try {
      return piece ? new Uint8Array(await piece) : null;
    } catch {
      throw new Failed({ reason: "unreadable" });
    }
  };
}

// The pieces are gathered in the module's block, translated there when it
// is full, and what they become goes from the module's memory to the sink.
// UTF-16 text, found so or marked so, goes in as the same text in UTF-8.
// With `along`, what a piece leaves in the block is translated at its end,
// so that the guess may use the block for the next.
async function convertInto(sink, file, from, to, watch, byWhole, along) {
  let utf16 = from.startsWith("utf-16") ? from : null;
  if (utf16) from = "utf-8";
  // UTF-16 into UTF-8 loses nothing, and asks nothing of the module.
  const asItIs = from === "utf-8" && to === "utf-8";
  translator.start_tally();
  if (from === "utf-8") translator.utf8_start(to === "pc" ? 1 : 0);
  let decoder = null;
  let done = 0;
  let shown = 0;
  let filled = 0;
  // A hundred steps at most: each redraw of the bar costs the page.
  const progress = (at) => {
    if (file.size && (at === file.size || at / file.size - shown >= 0.01)) {
      shown = at / file.size;
      postMessage({ kind: "progress", done: at });
    }
  };
  // The bytes that a piece of `read` bytes of the file became, gathered in
  // the block; the progress of the file is told as the block fills.
  const take = async (bytes, read) => {
    if (asItIs && bytes.length) await sink.write(bytes);
    for (let at = 0; !asItIs && at < bytes.length;) {
      const taken = Math.min(bytes.length - at, blockSize - filled);
      block().set(bytes.subarray(at, at + taken), filled);
      filled += taken;
      at += taken;
      if (filled === blockSize) {
        await sink.write(translateBlock(filled, from, to, false));
        filled = 0;
      }
      progress(done + Math.floor(read * at / bytes.length));
    }
    if (along && filled) {
      await sink.write(translateBlock(filled, from, to, false));
      filled = 0;
    }
    done += read;
    progress(done);
  };
  for (;;) {
    const value = await watch.next();
    if (!value) break;
    if (done === 0 && from === "utf-8") {
      utf16 ??= markOfUtf16(value);
      if (!utf16 && looksUtf16(value)) throw new Failed({ reason: "utf-16" });
      if (utf16) decoder = new TextDecoder(utf16, { fatal: true });
    }
    await take(decoder ? fromUtf16(decoder, value) : value, value.length);
  }
  if (decoder) await take(fromUtf16(decoder, null), 0);
  if (!asItIs && (filled || from === "utf-8")) await sink.write(translateBlock(filled, from, to, true));
  // A file that changed while it was read gives what it had at no moment.
  await watch.unchanged(done);
  byWhole();
  const blob = await sink.finish();
  return { kind: "converted", blob,
    tallies: new Uint32Array(translator.memory.buffer, translator.tallies(), 256).slice(),
    ...(from === "utf-8" && !asItIs ? replacedOf(to) : {}) };
}

// The byte-order mark's decoder label, or null.
function markOfUtf16(bytes) {
  return bytes[0] === 0xff && bytes[1] === 0xfe ? "utf-16le" : bytes[0] === 0xfe && bytes[1] === 0xff ? "utf-16be" : null;
}

// A piece of UTF-16 text as UTF-8, its mark left out; null for the end,
// where a character cut short is no text.
function fromUtf16(decoder, bytes) {
  try {
    return new TextEncoder().encode(bytes ? decoder.decode(bytes, { stream: true }) : decoder.decode());
  } catch {
    throw new Failed({ reason: "not-utf-16" });
  }
}

async function copyInto(sink, file, watch, byWhole) {
  let done = 0;
  for (;;) {
    const value = await watch.next();
    if (!value) break;
    await sink.write(value);
    done += value.length;
    postMessage({ kind: "progress", done });
  }
  await watch.unchanged(done);
  byWhole();
  return { kind: "converted", blob: await sink.finish() };
}

// UTF-16 text without a byte-order mark: in its first 4096 bytes, a NUL in
// every other byte of the most part, as text in Latin letters has it.
// Such text is valid UTF-8 only by accident, full of NULs.
function looksUtf16(bytes) {
  const head = bytes.subarray(0, 4096 & ~1);
  let even = 0, odd = 0;
  for (let at = 0; at < head.length; at += 2) { even += head[at] === 0; odd += head[at + 1] === 0; }
  return head.length >= 8 && Math.max(even, odd) >= 0.4 * (head.length / 2) && Math.min(even, odd) < 0.1 * (head.length / 2);
}

async function crc32Of(blob) {
  let crc = 0;
  const reader = blob.stream().getReader();
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return crc;
    for (let at = 0; at < value.length; at += blockSize) {
      const part = value.subarray(at, at + blockSize);
      block().set(part);
      crc = translator.crc32(crc, part.length) >>> 0;
    }
  }
}

// A date as a zip keeps it, in local time, to two seconds, from 1980.
function dosDateTime(milliseconds) {
  const d = new Date(Math.max(milliseconds, new Date(1980, 0, 1).getTime()));
  return [(d.getHours() << 11) | (d.getMinutes() << 5) | (d.getSeconds() >> 1),
    ((d.getFullYear() - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate()];
}

// The files stored as they are (a zip of method 0), their names in UTF-8;
// the results themselves are parts of the zip, not copies. Every size and
// place must stay below 4 GiB; more than 65 535 files are counted as zip64
// counts them, in its end of the directory.
async function zipOf(entries) {
  const tooLarge = () => new Failed({ reason: "too-large-for-zip" });
  const encoder = new TextEncoder();
  const parts = [];
  const directory = [];
  let offset = 0;
  const header = (length, fields) => {
    const bytes = new Uint8Array(length);
    const view = new DataView(bytes.buffer);
    let at = 0;
    for (const [size, value] of fields) {
      if (size === 8) view.setBigUint64(at, BigInt(value), true);
      else if (size === 4) view.setUint32(at, value, true);
      else view.setUint16(at, value, true);
      at += size;
    }
    return bytes;
  };
  for (const entry of entries) {
    const name = encoder.encode(entry.name);
    let crc;
    try {
      crc = await crc32Of(entry.blob);
    } catch {
      throw new Failed({ reason: "unreadable" });
    }
    const [time, date] = dosDateTime(entry.modified);
    const common = [[2, 20], [2, 0x0800], [2, 0], [2, time], [2, date], [4, crc],
      [4, entry.blob.size], [4, entry.blob.size], [2, name.length], [2, 0]];
    const local = header(30 + name.length, [[4, 0x04034b50], ...common]);
    local.set(name, 30);
    // Made by Unix (3), so that unzip takes the names as the UTF-8 flag
    // says and gives each file the mode rw-r--r--.
    const central = header(46 + name.length, [[4, 0x02014b50], [2, (3 << 8) | 20], ...common,
      [2, 0], [2, 0], [2, 0], [4, (0o100644 << 16) >>> 0], [4, offset]]);
    central.set(name, 46);
    parts.push(local, entry.blob);
    directory.push(central);
    offset += local.length + entry.blob.size;
    if (offset >= 0xffffffff) throw tooLarge();
  }
  const directorySize = directory.reduce((sum, part) => sum + part.length, 0);
  if (offset + directorySize >= 0xffffffff) throw tooLarge();
  const ends = [];
  if (entries.length > 0xffff) {
    // Zip64's end of the directory, which counts past 65 535, and where it is.
    ends.push(header(56, [[4, 0x06064b50], [8, 44], [2, (3 << 8) | 45], [2, 45], [4, 0], [4, 0],
      [8, entries.length], [8, entries.length], [8, directorySize], [8, offset]]));
    ends.push(header(20, [[4, 0x07064b50], [4, 0], [8, offset + directorySize], [4, 1]]));
  }
  const count = Math.min(entries.length, 0xffff);
  ends.push(header(22, [[4, 0x06054b50], [2, 0], [2, 0], [2, count], [2, count],
    [4, directorySize], [4, offset], [2, 0]]));
  return { kind: "zipped", blob: new Blob([...parts, ...directory, ...ends], { type: "application/zip" }) };
}
