// The web page's speed and memory in Debian's headless Chromium and Firefox
// ESR, driven as a user drives it: a 256 MiB file (text, 5% of its bytes
// from 80h up) chosen on the page's input, converted from the alternate set
// to the PC set and then, by a click on "UTF-8 text", into UTF-8, each timed
// in the page from the first "Converting" to "Done"; beside it, interleaved,
// the native alttopc on the same file, and a loop of the benchmark's own in
// a worker of the page that only reads the file, copies each read into a
// WebAssembly memory and out a block at a time and keeps the copies as the
// page keeps its results; three rounds, the median of each round's ratios.
// Meanwhile a timer set for every 5 ms on the page's thread gives the
// longest time that the page could answer nothing. Then a 1 GiB file and one
// of 2100 MiB, each once: the time, the peak of the memory that the browser's
// processes took beyond what they had before the file was chosen (the sum of
// their proportional set sizes, every 100 ms), and the saved file's size and
// slices from its start, middle and end against the table, or the page's
// word that the browser cannot keep so large a result.
//   node bench/web_page.mjs [BUILD_DIR] [chromium|firefox] [--quick]
// --quick: 32 MiB and no larger files.
import { execFileSync } from "node:child_process";
import { closeSync, mkdtempSync, openSync, readdirSync, readFileSync, readSync, rmSync, statSync, writeSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { cpus } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

import { browserNames, download, launch, openPage } from "../tests/web/browsers.mjs";

const MIB = 1 << 20;
const args = process.argv.slice(2).filter((a) => !a.startsWith("--"));
const quick = process.argv.includes("--quick");
const build = args.find((a) => !browserNames.includes(a)) || new URL("../build", import.meta.url).pathname;
const chosenBrowsers = args.filter((a) => browserNames.includes(a));
const page = join(build, "web", "alttopc.html");
const table = Buffer.from(readFileSync(new URL("../tests/fixtures/alt_to_pc.hex", import.meta.url), "ascii").replace(/\s+/g, ""), "hex");
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

// The benchmark's own loop, in a worker: the reads alone, then the reads
// copied through a WebAssembly memory a block at a time and kept, as the
// page's worker keeps its results, until they can be read back.
const copyWorker = `
onmessage = async ({ data: file }) => {
  const time = async (body) => { const start = performance.now(); await body(); return performance.now() - start; };
  const readMs = await time(async () => { const reader = file.stream().getReader(); while (!(await reader.read()).done); });
  const memory = new Uint8Array(new WebAssembly.Memory({ initial: 2 }).buffer, 0, 65536);
  const copyMs = await time(async () => {
    const reader = file.stream().getReader();
    const pieces = [];
    let parts = [], length = 0;
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      for (let at = 0; at < value.length; at += memory.length) {
        const part = value.subarray(at, at + memory.length);
        memory.set(part);
        part.set(memory.subarray(0, part.length));
      }
      parts.push(value);
      length += value.length;
      if (length >= 32 << 20) { pieces.push(new Blob(parts)); parts = []; length = 0; }
    }
    const kept = new Blob([...pieces, ...parts]);
    await kept.slice(kept.size - 1).arrayBuffer();
  });
  postMessage([readMs, copyMs]);
};`;

function writeText(path, size) {
  const noise = randomBytes(MIB);
  const chunk = Buffer.from(noise.map((b) => (b < 13 ? 0x80 + (b % 128) : b === 13 ? 10 : 32 + (b % 95))));
  const out = openSync(path, "w");
  for (let i = 0; i < size / MIB; i++) writeSync(out, chunk);
  closeSync(out);
}

// Marks, in the page, when its status first says "Converting" and when it
// says "Done", and the longest wait of a 5 ms timer in between.
const watch = () => {
  const status = document.getElementById("status");
  const marks = { start: 0, end: 0, longest: 0 };
  window.benchMarks = marks;
  let last = performance.now();
  const timer = setInterval(() => { const now = performance.now(); marks.longest = Math.max(marks.longest, now - last); last = now; }, 5);
  const observer = new MutationObserver(() => {
    const now = performance.now();
    if (!marks.start && status.textContent.startsWith("Converting")) { marks.start = now; marks.longest = 0; last = now; }
    if (marks.start && status.textContent.startsWith("Done")) { marks.end = now; clearInterval(timer); observer.disconnect(); }
  });
  observer.observe(status, { childList: true, characterData: true, subtree: true });
};

// The file chosen on the page, from the alternate set to the PC set.
async function chooseToPc(tab, path) {
  await tab.page.click('input[name="from"][value="alternate"]');
  await tab.page.click('input[name="to"][value="pc"]');
  await (await tab.page.$("#files")).uploadFile(path);
}

// One conversion on the page, started by `begin`: its seconds and longest pause.
async function timed(tab, begin) {
  await tab.page.evaluate(watch);
  await begin();
  await tab.page.waitForFunction("window.benchMarks.end > 0", { timeout: 600_000, polling: 100 });
  const { start, end, longest } = await tab.page.evaluate(() => window.benchMarks);
  return [(end - start) / 1000, longest];
}

async function speed(browser, source, size) {
  const rows = [];
  for (let round = 1; round <= 3; round++) {
    const tab = await openPage(browser, pathToFileURL(page).href);
    await tab.page.evaluate(() => {
      const other = document.createElement("input");
      other.type = "file";
      other.id = "bench-files";
      document.body.append(other);
    });
    await (await tab.page.$("#bench-files")).uploadFile(source);
    // A page whose policy allows no worker of the benchmark's (an older
    // page) has no copy loop to compare with.
    const [readMs, copyMs] = await tab.page.evaluate((code) => new Promise((resolve) => {
      try {
        const worker = new Worker(URL.createObjectURL(new Blob([code], { type: "text/javascript" })));
        worker.onmessage = ({ data }) => { worker.terminate(); resolve(data); };
        worker.onerror = () => resolve([NaN, NaN]);
        worker.postMessage(document.getElementById("bench-files").files[0]);
      } catch {
        resolve([NaN, NaN]);
      }
    }), copyWorker);
    const [pageS, pageLongest] = await timed(tab, () => chooseToPc(tab, source));
    const [utf8S, utf8Longest] = await timed(tab, () => tab.page.click('input[name="to"][value="utf-8"]'));
    await tab.close();
    const start = performance.now();
    execFileSync(join(build, "alttopc"), [source, `${source}.pc`]);
    const nativeS = (performance.now() - start) / 1000;
    rmSync(`${source}.pc`);
    const row = { pageS, utf8S, nativeS, copyS: copyMs / 1000, readS: readMs / 1000, longest: Math.max(pageLongest, utf8Longest) };
    rows.push(row);
    const rate = (s) => `${(size / s / 1e6).toFixed(0).padStart(5)} MB/s`;
    console.log(`  round ${round}: page ${rate(pageS)}, to UTF-8 ${rate(utf8S)}, native alttopc ${rate(nativeS)}, ` +
      `copy only ${rate(row.copyS)}, reads alone ${rate(row.readS)}; longest pause ${row.longest.toFixed(0)} ms`);
  }
  const ratio = (f) => median(rows.map(f)).toFixed(2);
  console.log(`  medians: page / copy only ${ratio((r) => r.pageS / r.copyS)}, UTF-8 / other set ${ratio((r) => r.utf8S / r.pageS)} ` +
    `(target: 2), page / native ${ratio((r) => r.pageS / r.nativeS)}, longest pause ${median(rows.map((r) => r.longest)).toFixed(0)} ms ` +
    `(target: 50)`);
}

// The memory that the browser's processes hold, in KiB: the sum of their
// proportional set sizes, so that pages shared between them count once.
function browserKib(browser) {
  const root = browser.process().pid;
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch { /* gone meanwhile */ }
  }
  const inTree = (pid) => { for (let p = pid; p > 1; p = parents.get(p)) if (p === root) return true; return false; };
  let kib = 0;
  for (const pid of parents.keys()) {
    if (!inTree(pid)) continue;
    try { kib += Number(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+)/m)[1]); } catch { /* gone */ }
  }
  return kib;
}

async function once(browser, source, size, downloads) {
  const label = `${size / MIB} MiB`;
  const tab = await openPage(browser, pathToFileURL(page).href, downloads);
  const before = browserKib(browser);
  let peak = before;
  const sampler = setInterval(() => { peak = Math.max(peak, browserKib(browser)); }, 100);
  const [seconds] = await timed(tab, () => chooseToPc(tab, source));
  clearInterval(sampler);
  const memory = `at most ${((peak - before) / 1024).toFixed(0)} MiB more memory`;
  const link = await tab.page.$("a[download]");
  if (!link) {
    const said = await tab.page.$eval(".lost", (p) => p.textContent);
    console.log(`  ${label}: ${seconds.toFixed(1)} s, ${memory}; the page says: ${said}`);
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
  console.log(`  ${label}: ${seconds.toFixed(1)} s, ${(size / seconds / 1e6).toFixed(0)} MB/s, ${memory}, saved in ` +
    `${savedS.toFixed(1)} s more, ${savedSize === size ? "of the same size" : `${savedSize} bytes, NOT ${size}`}, ` +
    `its start, middle and end ${agree ? "as the table makes them" : "WRONG"}`);
  return savedSize === size && agree;
}

const size = (quick ? 32 : 256) * MIB;
console.log(`${new Date().toISOString().slice(0, 10)}, ${cpus()[0].model}; page: ${page}, ${statSync(page).size} bytes`);
const scratch = mkdtempSync("/dev/shm/alttopc-bench-");
let ok = true;
try {
  const source = join(scratch, "big.alt");
  writeText(source, size);
  // Beside 1 GiB, a result over 2 GiB, which Chromium keeps no more.
  const large = quick ? [] : [1024, 2100].map((mib) => [join(scratch, `large-${mib}.alt`), mib * MIB]);
  for (const [path, bytes] of large) writeText(path, bytes);
  for (const name of chosenBrowsers.length ? chosenBrowsers : browserNames) {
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
