// The web page on a folder of many small files, in Debian's headless Chromium
// and Firefox ESR: 1 000, 5 000, 10 000 and 50 000 files of 90 bytes each,
// chosen on the page (the folder on its folder input in Chromium; the files
// on its files input in Firefox, whose driver cannot set a folder), from the
// alternate set into UTF-8. Each is timed in the page from the first
// "Converting" to "Done", with the longest that a timer set for every 5 ms
// on the page's thread waited meanwhile, from the moment the browser hands
// the files to the page: the longest the page answered nothing. (The time
// that the browser takes to hand a folder over, before the page sees a file,
// is its own, and is shown apart.) Targets: 50 000 files within 10 times the
// 5 000-file time, and no wait over 200 ms.
//   node bench/web_folder.mjs [BUILD_DIR] [chromium|firefox] [--quick]
// --quick: 1 000 and 5 000 files only.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { cpus } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

import { browserNames, launch, openPage } from "../tests/web/browsers.mjs";

const args = process.argv.slice(2).filter((a) => !a.startsWith("--"));
const quick = process.argv.includes("--quick");
const build = args.find((a) => !browserNames.includes(a)) || new URL("../build", import.meta.url).pathname;
const chosenBrowsers = args.filter((a) => browserNames.includes(a));
const page = join(build, "web", "alttopc.html");
const counts = quick ? [1000, 5000] : [1000, 5000, 10000, 50000];

// A folder of `count` files of 90 bytes, a hundred to a subfolder.
function writeFolder(root, count) {
  const paths = [];
  // French in the alternate set, which the page's guess reads as such.
  const text = execFileSync("iconv", ["-f", "UTF-8", "-t", join(build, "alternate.charmap")],
    { input: "Le thé est prêt ; à bientôt, chère amie.\r\n".repeat(3) }).subarray(0, 90);
  for (let i = 0; i < count; i++) {
    const folder = join(root, `part-${String(Math.floor(i / 100)).padStart(3, "0")}`);
    if (i % 100 === 0) mkdirSync(folder, { recursive: true });
    const path = join(folder, `letter-${String(i).padStart(5, "0")}.alt`);
    writeFileSync(path, text);
    paths.push(path);
  }
  return paths;
}

// Marks, in the page, when its status first says "Converting" and when it
// says "Done", and the longest wait of a 5 ms timer from the choice on.
const watch = () => {
  const status = document.getElementById("status");
  const marks = { start: 0, end: 0, longest: 0, longestAt: 0, chosen: performance.now(), handed: 0, handing: 0 };
  window.benchMarks = marks;
  let last = performance.now();
  const timer = setInterval(() => {
    const now = performance.now();
    if (now - last > marks.longest) Object.assign(marks, { longest: now - last, longestAt: last });
    last = now;
  }, 5);
  // When the browser hands the files over: what comes before is its own.
  // The waits are counted from then on; the longest before, the browser's.
  document.addEventListener("change", () => {
    if (marks.handed) return;
    marks.handed = performance.now();
    marks.handing = Math.max(marks.longest, marks.handed - last);
    marks.longest = 0;
    last = marks.handed;
  }, true);
  const observer = new MutationObserver(() => {
    const now = performance.now();
    if (!marks.start && status.textContent.startsWith("Converting")) marks.start = now;
    if (marks.start && status.textContent.startsWith("Done")) { marks.end = now; clearInterval(timer); observer.disconnect(); }
  });
  observer.observe(status, { childList: true, characterData: true, subtree: true });
};

async function timed(browser, name, root, paths) {
  const tab = await openPage(browser, pathToFileURL(page).href);
  try {
    await tab.page.click('input[name="from"][value="alternate"]');
    await tab.page.click('input[name="to"][value="utf-8"]');
    await tab.page.evaluate(watch);
    if (name === "chromium") await (await tab.page.$("#folder")).uploadFile(root);
    else await (await tab.page.$("#files")).uploadFile(...paths);
    await tab.page.waitForFunction("window.benchMarks.end > 0", { timeout: 1_800_000, polling: 200 });
    const { start, end, longest, longestAt, chosen, handed, handing: handingWait } = await tab.page.evaluate(() => window.benchMarks);
    // The results kept, of which the page draws only the lines in sight.
    const lines = await tab.page.evaluate(() => page.saved.length);
    return { seconds: (end - start) / 1000, longest, lines, before: (start - chosen) / 1000, handing: (handed - chosen) / 1000,
      ours: start - handed, handingWait,
      where: longestAt < start ? "before the first file" : `${((longestAt - start) / 1000).toFixed(1)} s in` };
  } finally {
    await tab.close();
  }
}

console.log(`${new Date().toISOString().slice(0, 10)}, ${cpus()[0].model}; page: ${page}, ${statSync(page).size} bytes`);
const scratch = mkdtempSync("/dev/shm/alttopc-folder-bench-");
let ok = true;
try {
  const folders = counts.map((count) => {
    const root = join(scratch, `old-${count}`);
    return [count, root, writeFolder(root, count)];
  });
  for (const name of chosenBrowsers.length ? chosenBrowsers : browserNames) {
    const browser = await launch(name);
    console.log(`${name} ${await browser.version()}:`);
    const seconds = {};
    try {
      for (const [count, root, paths] of folders) {
        const { seconds: s, longest, lines, before, handing, ours, handingWait, where } = await timed(browser, name, root, paths);
        seconds[count] = s;
        ok &&= lines === count && longest <= 200;
        console.log(`  ${String(count).padStart(6)} files: ${s.toFixed(1)} s, ${(count / s).toFixed(0)} files/s, longest wait ` +
          `${longest.toFixed(0)} ms (target: 200), ${where}; from the choice to the first file ${before.toFixed(1)} s: ` +
          `the browser's own handing over of the files ${handing.toFixed(1)} s (its longest wait ${handingWait.toFixed(0)} ms), ` +
          `then the page's ${ours.toFixed(0)} ms` +
          `${lines === count ? "" : `, but ${lines} results`}`);
      }
    } finally {
      await browser.close();
    }
    if (seconds[50000]) {
      const ratio = seconds[50000] / seconds[5000];
      ok &&= ratio <= 10;
      console.log(`  50 000 files / 5 000 files: ${ratio.toFixed(1)} times (target: 10)`);
    }
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
process.exit(ok ? 0 : 1);
