// The web page's speed in Debian's headless Chromium and Firefox ESR: a
// 256 MiB file (text, 5% of its bytes from 80h up) converted from the
// alternate set to the PC set as the page does it, timed in the page from the
// choice to the saved link, beside a loop in the same page that only copies
// the same reads into the module's memory and out and keeps them, and one
// that only reads; three rounds. Then a 1 GiB file and one of 2100 MiB, each
// once, to show how large a result converts and saves: the saved file's size
// and slices of it from its start, middle and end against the table, or the
// page's word that the browser cannot keep so large a result.
//   node bench/web_page.mjs [BUILD_DIR] [chromium|firefox] [--quick]
// --quick: 32 MiB and no larger files.
import { closeSync, mkdtempSync, openSync, readFileSync, readSync, rmSync, statSync, writeSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

import { browserNames, download, launch, openPage } from "../tests/web/browsers.mjs";

const MIB = 1 << 20;
const args = process.argv.slice(2).filter((a) => !a.startsWith("--"));
const quick = process.argv.includes("--quick");
const build = args.find((a) => !browserNames.includes(a)) || new URL("../build", import.meta.url).pathname;
const chosen = args.filter((a) => browserNames.includes(a));
const page = join(build, "web", "alttopc.html");
const table = Buffer.from(readFileSync(new URL("../tests/fixtures/alt_to_pc.hex", import.meta.url), "ascii").replace(/\s+/g, ""), "hex");

// The reads alone, taken and dropped: what the browser's file stream gives,
// the ceiling of any page.
const readOnly = async () => {
  const file = chosen[0];
  const start = performance.now();
  const reader = file.stream().getReader();
  while (!(await reader.read()).done);
  return performance.now() - start;
};

// The reads copied into the module's memory and out, a block at a time, and
// kept, as the page keeps its results, until they can be read back.
const copyOnly = async () => {
  const file = chosen[0];
  const start = performance.now();
  const reader = file.stream().getReader();
  const parts = [];
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    const out = new Uint8Array(value.length);
    for (let at = 0; at < value.length; at += blockSize) {
      const part = value.subarray(at, at + blockSize);
      block().set(part);
      out.set(block().subarray(0, part.length), at);
    }
    parts.push(out);
  }
  // Read back as the page reads its result's last byte: until then the
  // browser is still taking the bytes in.
  const kept = new Blob(parts);
  await kept.slice(kept.size - 1).arrayBuffer();
  return performance.now() - start;
};

function writeText(path, size) {
  const noise = randomBytes(MIB);
  const chunk = Buffer.from(noise.map((b) => (b < 13 ? 0x80 + (b % 128) : b === 13 ? 10 : 32 + (b % 95))));
  const out = openSync(path, "w");
  for (let i = 0; i < size / MIB; i++) writeSync(out, chunk);
  closeSync(out);
}

async function choose(tab, path) {
  // Chosen on an input of the benchmark's own and given to the page as its
  // files, without starting a conversion, so that each run is timed alone.
  await tab.page.evaluate(() => {
    const other = document.createElement("input");
    other.type = "file";
    other.id = "bench-files";
    document.body.append(other);
  });
  await (await tab.page.$("#bench-files")).uploadFile(path);
  await tab.page.evaluate(() => { chosen = [...document.getElementById("bench-files").files]; });
}

// The page's conversion into UTF-8 instead, of the same file.
const utf8Timed = () => {
  document.querySelector('input[name="to"][value="utf-8"]').checked = true;
  const start = performance.now();
  return convertAll().then(() => (performance.now() - start) / 1000);
};

const convertTimed = () => { const start = performance.now(); return convertAll().then(() => (performance.now() - start) / 1000); };

// The conversion, with the longest time that the page's own timer, set for
// every 5 ms, waited meanwhile: how long the page could answer nothing.
const convertWatched = async () => {
  let last = performance.now();
  let longest = 0;
  const timer = setInterval(() => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; }, 5);
  const start = performance.now();
  await convertAll();
  const seconds = (performance.now() - start) / 1000;
  clearInterval(timer);
  return [seconds, longest];
};

async function speed(browser, source, size) {
  for (let round = 1; round <= 3; round++) {
    const tab = await openPage(browser, pathToFileURL(page).href);
    await choose(tab, source);
    const readMs = await tab.page.evaluate(readOnly);
    const copyMs = await tab.page.evaluate(copyOnly);
    const [pageS, longestMs] = await tab.page.evaluate(convertWatched);
    const link = await tab.page.$("a[download]");
    if (!link) throw new Error(`round ${round}: no result to save: ${await tab.page.$eval(".lost", (p) => p.textContent)}`);
    const utf8S = await tab.page.evaluate(utf8Timed);
    console.log(`  round ${round}: page ${(size / pageS / 1e6).toFixed(0).padStart(5)} MB/s, ` +
      `copy only ${(size / (copyMs / 1000) / 1e6).toFixed(0).padStart(5)} MB/s, ` +
      `reads alone ${(size / (readMs / 1000) / 1e6).toFixed(0).padStart(5)} MB/s, ` +
      `ratio ${(copyMs / 1000 / pageS).toFixed(2)} (targets: 500 MB/s, 0.7); ` +
      `to UTF-8 ${(size / utf8S / 1e6).toFixed(0).padStart(5)} MB/s, ${(utf8S / pageS).toFixed(2)}x the time (target: 2); ` +
      `the page answered nothing for ${longestMs.toFixed(0)} ms at most (target: 50)`);
    await tab.close();
  }
}

async function once(browser, source, size, downloads) {
  const label = `${size / MIB} MiB`;
  const tab = await openPage(browser, pathToFileURL(page).href, downloads);
  await choose(tab, source);
  const seconds = await tab.page.evaluate(convertTimed);
  const link = await tab.page.$("a[download]");
  if (!link) {
    const said = await tab.page.$eval(".lost", (p) => p.textContent);
    console.log(`  ${label}: ${seconds.toFixed(1)} s; the page says: ${said}`);
    await tab.close();
    return said.includes("more than this browser can keep");
  }
  const start = performance.now();
  const saved = await download(link, downloads);
  const savedS = (performance.now() - start) / 1000;
  await tab.close();
  const places = [0, size / 2 - 4096, size - 4096];
  const [from, to] = [openSync(source, "r"), openSync(saved, "r")];
  const agree = places.every((at) => {
    const [expected, got] = [Buffer.alloc(4096), Buffer.alloc(4096)];
    readSync(from, expected, 0, 4096, at);
    readSync(to, got, 0, 4096, at);
    return expected.every((byte, j) => table[byte] === got[j]);
  });
  closeSync(from);
  closeSync(to);
  const savedSize = statSync(saved).size;
  rmSync(saved);
  console.log(`  ${label}: ${seconds.toFixed(1)} s, ${(size / seconds / 1e6).toFixed(0)} MB/s, saved in ` +
    `${savedS.toFixed(1)} s more, ${savedSize === size ? "of the same size" : `${savedSize} bytes, NOT ${size}`}, ` +
    `its start, middle and end ${agree ? "as the table makes them" : "WRONG"}`);
  return savedSize === size && agree;
}

const size = (quick ? 32 : 256) * MIB;
console.log(`page: ${page}, ${statSync(page).size} bytes`);
const scratch = mkdtempSync("/dev/shm/alttopc-bench-");
let ok = true;
try {
  const source = join(scratch, "big.alt");
  writeText(source, size);
  // Beside 1 GiB, a result over 2 GiB, which Chromium keeps no more.
  const large = quick ? [] : [1024, 2100].map((mib) => [join(scratch, `large-${mib}.alt`), mib * MIB]);
  for (const [path, bytes] of large) writeText(path, bytes);
  for (const name of chosen.length ? chosen : browserNames) {
    const browser = await launch(name);
    console.log(`${name} ${await browser.version()}:`);
    try {
      await speed(browser, source, size);
      for (const [path, bytes] of large) ok = (await once(browser, path, bytes, scratch)) && ok;
    } finally {
      await browser.close();
    }
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
process.exit(ok ? 0 : 1);
