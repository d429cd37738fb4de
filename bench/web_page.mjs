// The web page's speed and memory in Debian's headless Chromium and Firefox
// ESR, driven as a user drives it: a 256 MiB file (French prose in the
// alternate set, 2.3% of its bytes from 80h up) and its UTF-8 form, each
// chosen on a fresh page, converted from the alternate set to the PC set,
// from the alternate set into UTF-8, from UTF-8 into the alternate set, and
// from the set the page finds into UTF-8 (beside the alternate set named),
// each timed in the page from the first "Converting" to "Done". Beside each,
// interleaved: the browser's plain copy of its larger file (a loop of the
// benchmark's own, in a worker, that reads the file as a stream and makes a
// Blob of its chunks), the parts of that time, and the native tool on the
// same file (alttopc, iconv with the module); five rounds, the median of
// each round's ratios. Meanwhile a timer set for every 5 ms on the page's
// thread gives the longest time that the page could answer nothing. Then a
// 1 GiB file and one of 2100 MiB, each once: the time, the peak of the memory
// that the browser's processes took beyond what they had before the file was
// chosen (the sum of their proportional set sizes, every 100 ms), and the
// saved file's size and slices from its start, middle and end against the
// table, or the page's word that the browser cannot keep so large a result.
//   node bench/web_page.mjs [BUILD_DIR] [chromium|firefox] [--quick]
// --quick: 32 MiB and no larger files.
import { execFileSync } from "node:child_process";
import { closeSync, mkdtempSync, openSync, readdirSync, readFileSync, readSync, rmSync, statSync, writeSync } from "node:fs";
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
const rounds = 5;
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

// The benchmark's own loops, in a worker: of each file, the reads alone; the
// browser's plain copy (the reads made into a Blob, nothing translated), the
// page's floor as dd is the programs'; and the plain copy with each read
// also copied into a WebAssembly memory and out again a block at a time, the
// copies that the page's translation cannot do without.
const copyWorker = `
onmessage = async ({ data: files }) => {
  const time = async (body) => { const start = performance.now(); await body(); return performance.now() - start; };
  const memory = new Uint8Array(new WebAssembly.Memory({ initial: 2 }).buffer, 0, 65536);
  const copy = async (file, through) => {
    const reader = file.stream().getReader();
    const parts = [];
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      if (!through) { parts.push(value); continue; }
      for (let at = 0; at < value.length; at += memory.length) {
        const part = value.subarray(at, at + memory.length);
        memory.set(part);
        parts.push(memory.slice(0, part.length));
      }
    }
    const kept = new Blob(parts);
    await kept.slice(kept.size - 1).arrayBuffer();
  };
  const times = [];
  for (const file of files) {
    const readMs = await time(async () => { const reader = file.stream().getReader(); while (!(await reader.read()).done); });
    times.push({ readMs, plainMs: await time(() => copy(file, false)), throughMs: await time(() => copy(file, true)) });
  }
  postMessage(times);
};`;

// French prose in the alternate set, a few letters in each line from 80h up,
// which the page's check of the set chosen reads as the alternate set.
const prose = "Le matin, près du château, les enfants lisent leur leçon à voix haute ; puis ils " +
  "sortent dans la cour, courent sous les arbres du parc et reviennent quand la cloche sonne. " +
  "Le maître leur parle alors de la mer, des bateaux qui partent au loin et des villes du sud, " +
  "où il fait chaud tout le long de l'année.\n";
function writeText(path, size) {
  const line = execFileSync("iconv", ["-f", "UTF-8", "-t", join(build, "alternate.charmap")], { input: prose });
  const chunk = Buffer.concat(Array(Math.ceil(MIB / line.length)).fill(line)).subarray(0, MIB);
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

// The page's conversion of one file, chosen on a fresh page after its sets:
// seconds and the longest pause.
async function pageTime(browser, path, from, to) {
  const tab = await openPage(browser, pathToFileURL(page).href);
  await tab.page.click(`input[name="from"][value="${from}"]`);
  await tab.page.click(`input[name="to"][value="${to}"]`);
  const result = await timed(tab, async () => (await tab.page.$("#files")).uploadFile(path));
  await tab.close();
  return result;
}

// The native tool's time for the same job, writing into `out`: alttopc, or
// iconv with the module.
function nativeTime(command, args, out) {
  const start = performance.now();
  execFileSync(command, args, { env: { ...process.env, GCONV_PATH: join(build, "gconv") } });
  const seconds = (performance.now() - start) / 1000;
  rmSync(out);
  return seconds;
}

// Each direction beside the plain copy of its larger file (the UTF-8 side
// for the UTF-8 directions), and the parts of the copy's time: the reads
// alone, then making the blob (plain copy less the reads), then the copies
// through the module's memory (less the plain copy), and what is left of the
// page's time, the kernel and the page's own steps.
async function speed(browser, alternate, utf8) {
  const rows = [];
  const sizes = [statSync(alternate).size, statSync(utf8).size];
  for (let round = 1; round <= rounds; round++) {
    const tab = await openPage(browser, pathToFileURL(page).href);
    await tab.page.evaluate(() => {
      const other = document.createElement("input");
      other.type = "file";
      other.multiple = true;
      other.id = "bench-files";
      document.body.append(other);
    });
    await (await tab.page.$("#bench-files")).uploadFile(alternate, utf8);
    const copies = await tab.page.evaluate((code) => new Promise((resolve, reject) => {
      const worker = new Worker(URL.createObjectURL(new Blob([code], { type: "text/javascript" })));
      worker.onmessage = ({ data }) => { worker.terminate(); resolve(data); };
      worker.onerror = (event) => reject(new Error(event.message));
      worker.postMessage([...document.getElementById("bench-files").files]);
    }), copyWorker);
    await tab.close();
    const [altCopy, utf8Copy] = copies.map((c) => ({ readS: c.readMs / 1000, plainS: c.plainMs / 1000, throughS: c.throughMs / 1000 }));
    const directions = [
      { name: "alternate → PC", copy: altCopy, page: await pageTime(browser, alternate, "alternate", "pc"),
        native: nativeTime(join(build, "alttopc"), [alternate, `${alternate}.out`], `${alternate}.out`), nativeName: "alttopc" },
      { name: "alternate → UTF-8", copy: utf8Copy, page: await pageTime(browser, alternate, "alternate", "utf-8"),
        native: nativeTime("iconv", ["-f", "ALTERNATE", "-t", "UTF-8", "-o", `${alternate}.out`, alternate], `${alternate}.out`), nativeName: "iconv module" },
      { name: "UTF-8 → alternate", copy: utf8Copy, page: await pageTime(browser, utf8, "utf-8", "alternate"),
        native: nativeTime("iconv", ["-f", "UTF-8", "-t", "ALTERNATE//TRANSLIT", "-o", `${utf8}.out`, utf8], `${utf8}.out`), nativeName: "//TRANSLIT" },
      { name: "own set → UTF-8", copy: utf8Copy, page: await pageTime(browser, alternate, "own", "utf-8"),
        native: nativeTime("sh", ["-c", '"$0" "$1" >/dev/null && iconv -f ALTERNATE -t UTF-8 -o "$1.out" "$1"', join(build, "altguess"), alternate],
                           `${alternate}.out`), nativeName: "altguess, iconv" },
    ];
    rows.push(directions);
    const rate = (bytes, s) => `${(bytes / s / 1e6).toFixed(0)} MB/s`;
    console.log(`  round ${round}: plain copy ${rate(sizes[0], altCopy.plainS)} (alternate), ${rate(sizes[1], utf8Copy.plainS)} (UTF-8); ` +
      `longest pause ${Math.max(...directions.map((d) => d.page[1])).toFixed(0)} ms`);
    for (const d of directions) {
      const [pageS] = d.page;
      console.log(`    ${d.name.padEnd(18)} page ${pageS.toFixed(2)} s, plain copy ${d.copy.plainS.toFixed(2)} s ` +
        `(reads ${d.copy.readS.toFixed(2)}, blob ${(d.copy.plainS - d.copy.readS).toFixed(2)}, ` +
        `through the module's memory ${(d.copy.throughS - d.copy.plainS).toFixed(2)}, rest ${(pageS - d.copy.throughS).toFixed(2)}), ` +
        `${d.nativeName} ${d.native.toFixed(2)} s`);
    }
  }
  const median3 = (i, f) => median(rows.map((r) => f(r[i]))).toFixed(2);
  const longest = median(rows.map((r) => Math.max(...r.map((d) => d.page[1])))).toFixed(0);
  console.log(`  medians, page / plain copy (targets 1.2, 1.5, 1.5) and page / native: ` +
    rows[0].map((d, i) => `${d.name} ${median3(i, (x) => x.page[0] / x.copy.plainS)}, ${median3(i, (x) => x.page[0] / x.native)}`).join("; ") +
    `; longest pause ${longest} ms (target: 50)`);
  // The guess of each file's own set, which reads a file beyond 8 MiB once
  // through before converting it, adds at most the conversion's own time.
  console.log(`  median, own set → UTF-8 / alternate → UTF-8: ${median(rows.map((r) => r[3].page[0] / r[1].page[0])).toFixed(2)} (target: at most 2)`);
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
  const utf8 = join(scratch, "big.utf8");
  execFileSync("iconv", ["-f", "ALTERNATE", "-t", "UTF-8", "-o", utf8, source], { env: { ...process.env, GCONV_PATH: join(build, "gconv") } });
  // Beside 1 GiB, a result over 2 GiB, which Chromium keeps no more.
  const large = quick ? [] : [1024, 2100].map((mib) => [join(scratch, `large-${mib}.alt`), mib * MIB]);
  for (const [path, bytes] of large) writeText(path, bytes);
  for (const name of chosenBrowsers.length ? chosenBrowsers : browserNames) {
    const browser = await launch(name);
    console.log(`${name} ${await browser.version()}:`);
    try {
      await speed(browser, source, utf8);
      for (const [path, bytes] of large) ok = (await once(browser, path, bytes, scratch)) && ok;
    } finally {
      await browser.close();
    }
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
process.exit(ok ? 0 : 1);
