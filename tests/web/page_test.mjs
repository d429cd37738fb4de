// The web page in a real headless browser, opened from file:// as a user
// opens the file: all 256 codes each way against the shared fixtures, UTF-8
// against iconv with the charmap, several files at once, an empty file, a
// 64 MiB file whose progress bar reaches its end, a 600 MiB file, what was
// lost, UTF-8 text into either set with what it replaced, text that is not
// UTF-8, a file that cannot be read, files dropped on the page, the zip of all
// results, names that meet, a conversion replaced while it runs, a result and
// a zip too large to keep, labels and the keyboard, light and dark, a page
// that answers while it converts, a fault of its own on the console, its
// screenshots, and never a network request or a console error; and the same
// page from a static web server. Each result is saved as a user saves
// it, with a click, and read from the file that the browser wrote.
//   node --test page_test.mjs            WEB_PAGE, CHARMAP and BROWSER
//                                        (chromium or firefox) from the
//                                        environment
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { createHash } from "node:crypto";
import { closeSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, readSync, rmSync, statSync,
  truncateSync, unlinkSync, writeFileSync, utimesSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, beforeEach, describe, it } from "node:test";
import { pathToFileURL } from "node:url";

import { download, launch, openPage } from "./browsers.mjs";

const root = new URL("../../", import.meta.url);
const pagePath = process.env.WEB_PAGE || new URL("build/web/alttopc.html", root).pathname;
const charmap = process.env.CHARMAP || new URL("build/alternate.charmap", root).pathname;
const browserName = process.env.BROWSER || "chromium";

const fixture = (name) => Buffer.from(readFileSync(new URL(`tests/fixtures/${name}.hex`, root), "ascii").replace(/\s+/g, ""), "hex");
const tables = { alttopc: fixture("alt_to_pc"), pctoalt: fixture("pc_to_alt") };
const translate = (program, data) => Buffer.from(data.map((byte) => tables[program][byte]));
// Every byte value, in an order that differs from block to block.
const sample = (size, seed = 0) => Buffer.from(Array.from({ length: size }, (_, i) => (i * 131 + (i >> 12) + seed) & 0xff));
const iconv = (from, to, input) => execFileSync("iconv", ["-f", from, "-t", to], { input });
const sha256 = (data) => createHash("sha256").update(data).digest("hex");

describe(`the web page in ${browserName}`, { timeout: 600_000 }, () => {
  let browser;
  let folder;
  let tab;
  let allowErrors;
  let servedFrom;

  before(async () => {
    assert.ok(existsSync(pagePath), `not built: ${pagePath}`);
    browser = await launch(browserName);
  });
  after(async () => { await browser?.close(); });

  beforeEach(async () => {
    folder = mkdtempSync(join(tmpdir(), "alttopc-web-"));
    mkdirSync(join(folder, "saved"));
    tab = await openPage(browser, pathToFileURL(pagePath).href, join(folder, "saved"));
    allowErrors = false;
    servedFrom = null;
  });
  afterEach(async () => {
    const { requests, errors } = tab;
    await tab.close();
    rmSync(folder, { recursive: true, force: true });
    assert.deepEqual(requests.filter((url) => !/^(file|blob|data):/.test(url) && url !== servedFrom), [],
      "the page makes no network request");
    if (!allowErrors) assert.deepEqual(errors, [], "no console error");
  });

  const page = () => tab.page;
  // Waits while the page makes progress: the condition is asked every 50 ms,
  // and the wait fails only after 60 s in which nothing of the page changed
  // (its status, its results, its progress bars, the focused control), or
  // after 20 minutes in all; a busy machine slows the page, but never stops it.
  async function waitFor(condition, on = page()) {
    const stateOf = () => on.evaluate(() => [
      document.getElementById("status")?.textContent,
      document.getElementById("results")?.textContent.length,
      [...document.querySelectorAll("progress")].map((bar) => bar.value).join(),
      document.activeElement?.outerHTML.slice(0, 200)].join("|"));
    const start = Date.now();
    let state = await stateOf();
    let changed = Date.now();
    for (;;) {
      try {
        await on.waitForFunction(condition, { timeout: 5_000, polling: 50 });
        return;
      } catch (error) {
        if (error.name !== "TimeoutError") throw error;
      }
      const now = await stateOf();
      if (now !== state) { state = now; changed = Date.now(); }
      if (Date.now() - changed > 60_000 || Date.now() - start > 1_200_000)
        throw new Error(`waited for ${condition}, and the page stood still for 60 s at: ${state}`);
    }
  }
  const textOf = (selector) => page().$$eval(selector, (elements) => elements.map((e) => e.textContent));

  // Chooses the sets, then the files at these paths, as a user does, on the
  // test's tab or another.
  async function choose(from, to, paths, on = page()) {
    await on.click(`input[name="from"][value="${from}"]`);
    await on.click(`input[name="to"][value="${to}"]`);
    await (await on.$("input[type=file]")).uploadFile(...paths);
  }

  // The files written into the test's folder and chosen; the saved results
  // by name, as bytes or, with `digest`, as their SHA-256.
  async function convert(files, from, to, digest = false) {
    const paths = Object.entries(files).map(([name, data]) => { writeFileSync(join(folder, name), data); return join(folder, name); });
    await choose(from, to, paths);
    await waitFor(`document.querySelectorAll('a[download]').length === ${paths.length}` +
      " && document.getElementById('status').textContent.startsWith('Done')");
    return savedBy("a[download]", digest);
  }

  // Files at paths under the test's folder, their folders made.
  function writeTree(tree) {
    for (const [name, data] of Object.entries(tree)) {
      mkdirSync(join(folder, name, ".."), { recursive: true });
      writeFileSync(join(folder, name), data);
    }
  }

  // Drops on the page the files at these paths under the test's folder, with
  // their folders, each folder giving its entries in two batches and then an
  // empty one, as a browser may. No headless browser can drag a folder from
  // the desktop, so the entries that the browser gives for a dropped folder
  // are made in the page, of the files themselves, chosen on an input of the
  // test's own.
  async function dropTree(paths) {
    await page().evaluate(() => {
      const other = document.createElement("input");
      other.type = "file";
      other.multiple = true;
      other.id = "other";
      document.body.append(other);
    });
    await (await page().$("#other")).uploadFile(...paths.map((name) => join(folder, name)));
    await page().evaluate((paths) => {
      const files = [...document.getElementById("other").files];
      const fileEntry = (file, fullPath) => ({ isFile: true, isDirectory: false, name: file.name, fullPath, file: (ok) => ok(file) });
      const folderEntry = (name, fullPath, inside) => ({ isFile: false, isDirectory: true, name, fullPath, createReader: () => {
        const batches = [inside.slice(0, 1), inside.slice(1), []];
        return { readEntries: (ok) => ok(batches.shift() ?? []) };
      } });
      // The tree, the last-named entries first, as a folder need not list them in order.
      const entriesIn = (prefix) => {
        const names = [...new Set(paths.filter((p) => p.startsWith(prefix)).map((p) => p.slice(prefix.length).split("/")[0]))].reverse();
        return names.map((name) => {
          const at = paths.indexOf(prefix + name);
          return at >= 0 ? fileEntry(files[at], `/${prefix}${name}`) : folderEntry(name, `/${prefix}${name}`, entriesIn(`${prefix}${name}/`));
        });
      };
      const top = entriesIn("");
      const items = top.map((entry) => ({ kind: "file", webkitGetAsEntry: () => entry }));
      const dropped = new DragEvent("drop", { bubbles: true });
      Object.defineProperty(dropped, "dataTransfer", { value: { items } });
      document.dispatchEvent(dropped);
    }, paths);
  }

  // The test's tab on the page served by a local web server, for `body`,
  // with the server's `headers`; the server asked for anything but the page
  // answers 404.
  async function whileServed(body, headers = {}) {
    const server = createServer((request, response) => {
      if (request.url !== "/alttopc.html") { response.writeHead(404).end(); return; }
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8", ...headers }).end(readFileSync(pagePath));
    });
    await new Promise((done) => server.listen(0, "127.0.0.1", done));
    try {
      servedFrom = `http://127.0.0.1:${server.address().port}/alttopc.html`;
      await tab.close();
      tab = await openPage(browser, servedFrom, join(folder, "saved"), { ready: !headers["Content-Security-Policy"] });
      await body();
    } finally {
      server.close();
    }
  }

  // What the links that the selector finds save, by name: bytes or, with
  // `digest`, their SHA-256.
  async function savedBy(selector, digest = false) {
    const saved = {};
    for (const link of await page().$$(selector)) {
      const name = await link.evaluate((a) => a.download);
      const bytes = readFileSync(await download(link, join(folder, "saved")));
      saved[name] = digest ? sha256(bytes) : bytes;
    }
    return saved;
  }

  it("translates every code each way", async () => {
    const codes = Buffer.from([...Array(256).keys()]);
    assert.deepEqual(await convert({ "codes.alt": codes }, "alternate", "pc"), { "codes.pc": tables.alttopc });
    assert.deepEqual(await convert({ "codes.pc": codes }, "pc", "alternate"), { "codes.alt": tables.pctoalt });
  });

  // Prose in each set, long enough for the guess to be sure of it.
  const french = "Été comme hiver, la forêt où l'on déjeune reste fraîche : à côté, les élèves préfèrent ça. " +
    "Le garçon répète déjà la leçon près du château, où naît l'été.\n";
  const german = "Über die Brücke gehen die Mädchen schön früh; größer ist der Bär im Wald. " +
    "Die Tür öffnet sich, und ein Männlein grüßt die Jäger höflich.\n";

  it("reads each file in its own set by default, and holds back one it cannot tell", async () => {
    const files = { "lettre.txt": iconv("UTF-8", charmap, french), "brief.txt": iconv("UTF-8", "CP437", german),
      "note.txt": Buffer.from(french), "court.txt": Buffer.from("ab\x8a", "latin1") };
    const paths = Object.entries(files).map(([name, data]) => { writeFileSync(join(folder, name), data); return join(folder, name); });
    assert.equal(await page().$eval('input[name="from"]:checked', (input) => input.value), "own");
    await page().click('input[name="to"][value="utf-8"]');
    await (await page().$("input[type=file]")).uploadFile(...paths);
    await waitFor("document.querySelectorAll('a[download]').length === 3" +
      " && document.getElementById('status').textContent.startsWith('Done')");
    // The file in UTF-8 already among the results as it is, so that the zip holds every file.
    assert.deepEqual(await savedBy("a[download]"), { "lettre.utf8.txt": Buffer.from(french),
      "brief.utf8.txt": Buffer.from(german), "note.utf8.txt": Buffer.from(french) });
    const lines = await textOf("#results li");
    assert.match(lines.find((line) => line.startsWith("note.txt")), /^note\.txt UTF-8 text already; kept as it is\. Save/);
    assert.match(lines.find((line) => line.startsWith("lettre.txt")), /From the alternate set \(French\): Nothing lost/);
    assert.match(lines.find((line) => line.startsWith("brief.txt")), /From the PC set \(German\): Nothing lost/);
    assert.match(lines.find((line) => line.startsWith("court.txt")),
      /Cannot tell its set: it reads as the PC set or Mac Roman; not converted\. From the PC set From the alternate set Show/);
    assert.match(await textOf("#status").then(([status]) => status), /^Done\. 1 file waits for your choice\.$/);
    // The file read in both sets side by side, then converted as chosen.
    await page().click('#results li:has(button[aria-label^="From the PC set"]) .show');
    await waitFor("!document.getElementById('preview').hidden");
    assert.deepEqual(await textOf("#preview figcaption"), ["Read as the PC set", "Read as the alternate set"]);
    assert.equal((await textOf("#source-view"))[0], "abè");
    await page().click('button[aria-label^="From the PC set"]');
    await waitFor("document.querySelectorAll('a[download]').length === 4");
    assert.deepEqual((await savedBy('a[download="court.utf8.txt"]'))["court.utf8.txt"], Buffer.from("abè"));
    // Its line says which set the user chose.
    assert.match((await textOf("#results li")).find((line) => line.startsWith("court.txt")), /From the PC set: Nothing lost\./);
    assert.equal((await textOf("#status"))[0], "Done.");
  });

  it("holds back a file that looks like another set than the one chosen, and keeps one in the target set already", async () => {
    writeFileSync(join(folder, "brief.txt"), iconv("UTF-8", "CP437", german));
    await choose("alternate", "utf-8", [join(folder, "brief.txt")]);
    await waitFor("document.getElementById('status').textContent.startsWith('Done')");
    assert.match((await textOf("#results li"))[0],
      /Looks like the PC set \(German\), not the alternate set; not converted\. Convert it anyway/);
    assert.equal(await page().$$eval("a[download]", (links) => links.length), 0);
    await page().click('button[aria-label^="Convert it anyway"]');
    await waitFor("document.querySelectorAll('a[download]').length === 1");
    assert.deepEqual(await savedBy("a[download]"),
      { "brief.utf8.txt": iconv(charmap, "UTF-8", iconv("UTF-8", "CP437", german)) });
    await page().click('input[name="from"][value="own"]');
    await page().click('input[name="to"][value="pc"]');
    await (await page().$("input[type=file]")).uploadFile(join(folder, "brief.txt"));
    await waitFor("document.querySelector('#results li')?.textContent.includes('already')" +
      " && document.getElementById('status').textContent === 'Done.'");
    assert.match((await textOf("#results li"))[0], /^brief\.txt The PC set \(German\) already; kept as it is\. Save brief\.pc/);
    assert.deepEqual(await savedBy("a[download]"), { "brief.pc": iconv("UTF-8", "CP437", german) });
  });

  it("makes UTF-8 as iconv makes it with the charmap", async () => {
    const codes = Buffer.from([...Array(256).keys()]);
    assert.deepEqual(await convert({ "codes.alt": codes }, "alternate", "utf-8"),
      { "codes.utf8.txt": iconv(charmap, "UTF-8", codes) });
    // From the PC set: code page 437, with 14h and 15h as the PC shows them.
    const expected = iconv("CP437", "UTF-8", codes).toString("latin1").replace("\x14", "\xc2\xb6").replace("\x15", "\xc2\xa7");
    assert.deepEqual(await convert({ "codes.pc": codes }, "pc", "utf-8"), { "codes.utf8.txt": Buffer.from(expected, "latin1") });
  });

  it("converts several files at once, an empty one among them", async () => {
    const files = { "one.alt": sample(5000), "two.alt": sample(70000, 5), "empty.alt": Buffer.alloc(0) };
    const expected = Object.fromEntries(Object.entries(files).map(([name, data]) => [name.replace(/\.alt$/, ".pc"), translate("alttopc", data)]));
    assert.deepEqual(await convert(files, "alternate", "pc"), expected);
  });

  it("saves all the results in one zip, each as its own link saves it", async () => {
    const files = { "one.alt": sample(5000), "two.alt": sample(70000, 5), "empty.alt": Buffer.alloc(0), "é ü.alt": sample(300, 9) };
    const each = await convert(files, "alternate", "pc");
    await page().click("#all button");
    await waitFor("document.querySelector('a[download=\"converted.zip\"]') !== null");
    const zip = (await savedBy('a[download="converted.zip"]'))["converted.zip"];
    // Python's zipfile checks every entry's CRC as it reads it.
    const listing = execFileSync("python3", ["-c", `
import base64, io, json, sys, zipfile
with zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read())) as z:
    assert z.testzip() is None
    print(json.dumps({i.filename: [i.compress_type, base64.b64encode(z.read(i)).decode()] for i in z.infolist()}))
`], { input: zip });
    const entries = JSON.parse(listing);
    assert.deepEqual(Object.keys(entries).sort(), Object.keys(each).sort());
    for (const [name, [method, data]] of Object.entries(entries)) {
      assert.equal(method, 0, name);
      assert.deepEqual(Buffer.from(data, "base64"), each[name], name);
    }
  });

  it("gives each result a name of its own, in its link and in the zip", async () => {
    // Two files of one name from two folders, one that differs only in case,
    // one of another extension, and one whose name only begins with a dot,
    // whose result is not hidden: unpacked in one folder, no result of the
    // zip may overwrite another.
    // A name of two dots loses its last extension only. Each file has a date
    // of its own, which its entry in the zip keeps, in local time. The
    // results come in the order of the files' names, not as chosen.
    const sources = [["a/menu.alt", 100], ["b/menu.alt", 200], ["MENU.ALT", 300], ["menu.txt", 400], [".profile", 500],
      ["a.b.alt", 600]];
    const dates = sources.map((_, seed) => [2001 + seed, 2 + seed, 3 + seed, 4 + seed, 5 + seed, 6 + 2 * seed]);
    const paths = sources.map(([name, size], seed) => {
      const path = join(folder, name);
      mkdirSync(join(path, ".."), { recursive: true });
      writeFileSync(path, sample(size, seed));
      const [year, month, day, hour, minute, second] = dates[seed];
      const date = new Date(year, month - 1, day, hour, minute, second);
      utimesSync(path, date, date);
      return path;
    });
    await choose("alternate", "pc", paths);
    await waitFor(`document.querySelectorAll('a[download]').length === ${paths.length}`);
    // In the order of their names: .profile, MENU.ALT, a.b.alt, menu.alt
    // (from a/), menu.alt (from b/), menu.txt.
    const order = [4, 2, 5, 0, 1, 3];
    const names = ["_profile.pc", "MENU.pc", "a.b.pc", "menu (2).pc", "menu (3).pc", "menu (4).pc"];
    assert.deepEqual(await page().$$eval("a[download]", (links) => links.map((a) => a.download)), names);
    await page().click("#all button");
    await waitFor("document.querySelector('a[download=\"converted.zip\"]') !== null");
    const zip = (await savedBy('a[download="converted.zip"]'))["converted.zip"];
    const listing = JSON.parse(execFileSync("python3", ["-c", `
import base64, io, json, sys, zipfile
with zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read())) as z:
    print(json.dumps([[i.filename, base64.b64encode(z.read(i)).decode(), i.date_time] for i in z.infolist()]))
`], { input: zip }));
    assert.deepEqual(listing.map(([name]) => name), names);
    assert.deepEqual(listing.map(([, , date]) => date), order.map((seed) => dates[seed]));
    listing.forEach(([name, data], at) =>
      assert.deepEqual(Buffer.from(data, "base64"), translate("alttopc", sample(sources[order[at]][1], order[at])), name));
  });

  it("names results and zip entries as every system can unpack them", async () => {
    // A name that a folder on Windows cannot hold, one that turns the text
    // around it, one written right to left, and a 255-byte name, whose result
    // is cut to 240 bytes, so that a browser can save it.
    // Dots that would hide a result, or that Windows would drop, are "_".
    const long = "x".repeat(252) + ".pc";
    const sources = { "a?b*c:d.pc": sample(100), "caf\u00e9 notes.pc": sample(200, 1), "\u202egnp.pc": sample(50, 2),
      "\u05e9\u05dc\u05d5\u05dd.pc": sample(60, 4), [long]: sample(10, 3), "...": sample(20, 5), "..hidden.pc": sample(30, 6),
      ".profile.pc": sample(40, 7), "end..pc": sample(50, 8) };
    const saved = await convert(sources, "pc", "utf-8");
    const names = ["a_b_c_d.utf8.txt", "caf\u00e9 notes.utf8.txt", "x".repeat(231) + ".utf8.txt",
      "\u05e9\u05dc\u05d5\u05dd.utf8.txt", "_gnp.utf8.txt", "___.utf8.txt", "__hidden.utf8.txt", "_profile.utf8.txt",
      "end_.utf8.txt"];
    assert.deepEqual(Object.keys(saved).sort(), [...names].sort());
    // Names in the page are isolated from the words around them.
    assert.deepEqual(await page().$$eval(".name", (names) => names.map((n) => n.firstChild.nodeName)), Array(9).fill("BDI"));
    await page().click("#all button");
    await waitFor("document.querySelector('a[download=\"converted.zip\"]') !== null");
    writeFileSync(join(folder, "converted.zip"), (await savedBy('a[download="converted.zip"]'))["converted.zip"]);
    // Debian's unzip takes the names as UTF-8 and gives each file rw-r--r--.
    mkdirSync(join(folder, "unpacked"));
    execFileSync("unzip", ["-q", join(folder, "converted.zip"), "-d", join(folder, "unpacked")], { env: { ...process.env, LC_ALL: "C.UTF-8" } });
    for (const name of names) {
      assert.deepEqual(readFileSync(join(folder, "unpacked", name)), saved[name], name);
      assert.equal(statSync(join(folder, "unpacked", name)).mode & 0o777, 0o644, name);
    }
  });

  it("offers as the target only a set other than the files' own, UTF-8 text first", async () => {
    const offered = () => page().$$eval('input[name="to"]', (targets) =>
      targets.map((t) => `${t.value}${t.disabled ? " (not offered)" : ""}${t.checked ? " (chosen)" : ""}`));
    // Each file's own set, the first choice, leaves every target offered.
    assert.deepEqual(await offered(), ["pc", "alternate", "utf-8 (chosen)"]);
    await page().click('input[name="from"][value="alternate"]');
    assert.deepEqual(await offered(), ["pc", "alternate (not offered)", "utf-8 (chosen)"]);
    await page().click('input[name="from"][value="pc"]');
    assert.deepEqual(await offered(), ["pc (not offered)", "alternate", "utf-8 (chosen)"]);
    await page().click('input[name="from"][value="utf-8"]');
    assert.deepEqual(await offered(), ["pc (chosen)", "alternate", "utf-8 (not offered)"]);
    await page().click('input[name="to"][value="alternate"]');
    await page().click('input[name="from"][value="pc"]');
    assert.deepEqual(await offered(), ["pc (not offered)", "alternate (chosen)", "utf-8"]);
    await page().click('input[name="from"][value="alternate"]');
    assert.deepEqual(await offered(), ["pc", "alternate (not offered)", "utf-8 (chosen)"]);
    // The pickers say the page's own words, and the browser's own input, with
    // its "No file chosen", is not seen.
    assert.deepEqual(await page().$$eval(".picker label", (labels) => labels.map((l) => l.textContent)),
      ["Choose files…", "Choose a folder…"]);
    assert.deepEqual(await page().$$eval(".picker input", (inputs) => inputs.map((i) => getComputedStyle(i).opacity)),
      ["0", "0"]);
    // The sets come before the files in the page's order.
    assert.ok(await page().evaluate(() => document.querySelector('input[name="to"]')
      .compareDocumentPosition(document.getElementById("files")) & Node.DOCUMENT_POSITION_FOLLOWING));
  });

  it("takes the same file again once it has changed", async () => {
    assert.deepEqual(await convert({ "again.alt": sample(100) }, "alternate", "pc"), { "again.pc": translate("alttopc", sample(100)) });
    writeFileSync(join(folder, "again.alt"), sample(300, 7));
    await (await page().$("input[type=file]")).uploadFile(join(folder, "again.alt"));
    await waitFor("document.querySelector('a[download]')?.dataset.bytes === '300'" +
      " && document.getElementById('status').textContent.startsWith('Done')");
    assert.deepEqual(await savedBy("a[download]"), { "again.pc": translate("alttopc", sample(300, 7)) });
  });

  it("offers nothing for a file that changed while it was read", async () => {
    // The file cut short on the disk after it was chosen, and converted
    // again by another choice of set: Firefox reads the bytes that are left,
    // Chromium refuses the read of a file changed since it was chosen.
    await convert({ "whole.alt": sample(5000), "kept.alt": sample(100) }, "alternate", "pc");
    truncateSync(join(folder, "whole.alt"), 1000);
    await page().click('input[name="to"][value="utf-8"]');
    await waitFor("document.getElementById('status').textContent.startsWith('Done')");
    assert.deepEqual(await textOf("#status"), ["Done; 1 not converted."]);
    assert.deepEqual(await textOf(".lost"), ["Nothing lost.", browserName === "firefox"
      ? "whole.alt changed while it was read (1000 bytes of 5000); nothing to save." : "whole.alt could not be read."]);
    assert.deepEqual(await page().$$eval("a[download]", (links) => links.map((a) => a.download)), ["kept.utf8.txt"]);
    // The browser may report the refused read on its console.
    allowErrors = true;
  });

  it("offers nothing for a file overwritten while it is read", async () => {
    // Its first and last megabytes overwritten once a quarter is converted:
    // the start was read before, the end is read after. Firefox reads the
    // file as it is now, Chromium refuses the read of a changed file;
    // neither result, made of two files, is offered.
    const large = Buffer.alloc(256 << 20, 0xc5);
    large[0] = 0;
    writeFileSync(join(folder, "overwritten.alt"), large);
    await choose("alternate", "pc", [join(folder, "overwritten.alt")]);
    await waitFor("document.querySelector('#results progress')?.value > 0.25");
    const file = openSync(join(folder, "overwritten.alt"), "r+");
    const other = Buffer.alloc(1 << 20, 0xc6);
    writeSync(file, other, 0, other.length, 0);
    writeSync(file, other, 0, other.length, (256 << 20) - other.length);
    closeSync(file);
    await waitFor("document.getElementById('status').textContent.startsWith('Done')");
    assert.deepEqual(await textOf(".lost"), [browserName === "firefox"
      ? "overwritten.alt changed while it was read; nothing to save." : "overwritten.alt could not be read."]);
    assert.deepEqual(await page().$$eval("a[download]", (links) => links.length), 0);
    allowErrors = true;
  });

  it("stops when Cancel is pressed, keeping what was finished", async () => {
    // Converted in the order of their names: the small one first.
    writeFileSync(join(folder, "1 small.alt"), sample(1000));
    // Not text, as the guess reads it (a NUL), so that it is converted as chosen.
    const large = Buffer.alloc(256 << 20, 0xc5);
    large[0] = 0;
    writeFileSync(join(folder, "2 large.alt"), large);
    await choose("alternate", "pc", [join(folder, "2 large.alt"), join(folder, "1 small.alt")]);
    await waitFor("document.querySelector('#results li:nth-child(2) progress')?.value > 0");
    await page().click("#cancel");
    await waitFor("document.getElementById('status').textContent.startsWith('Cancelled')");
    assert.equal(await page().$eval("#status", (p) => p.textContent), "Cancelled; 1 of 2 converted.");
    assert.deepEqual(await savedBy("a[download]"), { "1 small.pc": translate("alttopc", sample(1000)) });
    assert.equal(await page().$eval("#cancel", (button) => button.hidden), true);
  });

  it("stops when Cancel is pressed between two files, while the first result is kept", async () => {
    // The check that the browser keeps the first result, made slow, so that
    // Cancel comes after the first file's conversion and before the second's.
    await page().evaluate(() => {
      const slice = Blob.prototype.slice;
      Blob.prototype.slice = function (...range) {
        const part = slice.apply(this, range);
        const read = part.arrayBuffer.bind(part);
        part.arrayBuffer = () => { window.keeping = true; return new Promise((done) => setTimeout(() => done(read()), 1000)); };
        return part;
      };
    });
    writeFileSync(join(folder, "first.alt"), sample(70000));
    writeFileSync(join(folder, "second.alt"), sample(2000));
    await choose("alternate", "pc", [join(folder, "first.alt"), join(folder, "second.alt")]);
    await waitFor("window.keeping === true");
    await page().click("#cancel");
    await waitFor("document.getElementById('status').textContent.startsWith('Cancelled')");
    assert.equal(await page().$eval("#status", (p) => p.textContent), "Cancelled; 1 of 2 converted.");
    assert.deepEqual(await page().$$eval("a[download]", (links) => links.map((a) => a.download)), ["first.pc"]);
  });

  it("shows sizes as people read them, puts finished bars away, and keeps each choice whole on a phone", async () => {
    await page().setViewport({ width: 390, height: 800 });
    await convert({ "menu.alt": sample(5000), "plain.alt": Buffer.from("plain\n") }, "alternate", "pc");
    assert.deepEqual(await page().$$eval("a[download]", (links) => links.map((a) => a.textContent)),
      ["Save menu.pc (4.9 KiB)", "Save plain.pc (6 bytes)"]);
    assert.deepEqual(await page().$$eval("progress", (bars) => bars.length), 0);
    // "Nothing lost." is not in the colour of what was lost.
    const [lostColour, nothingColour, textColour] = await page().$$eval(".lost", (reports) =>
      [...reports.map((p) => getComputedStyle(p).color), getComputedStyle(document.body).color]);
    assert.notEqual(lostColour, textColour);
    assert.equal(nothingColour, textColour);
    // Each radio stays on the line of its words, and nothing is wider than the phone.
    assert.deepEqual(await page().$$eval("label", (labels) => labels.filter((l) => l.getClientRects().length !== 1).map((l) => l.textContent)), []);
    assert.ok(await page().evaluate(() => document.documentElement.scrollWidth <= 390));
    // Nor at 320 px, the chart open.
    await page().setViewport({ width: 320, height: 800 });
    await page().evaluate(() => { document.getElementById("chart").open = true; });
    assert.ok(await page().evaluate(() => document.documentElement.scrollWidth <= 320),
      await page().evaluate(() => `${document.documentElement.scrollWidth} px wide`));
  });

  it("says so when it cannot start, and looks unusable until it has", async () => {
    // As served: the controls off, and words for a browser without JavaScript.
    const html = readFileSync(pagePath, "utf8");
    assert.match(html, /<fieldset id="controls" disabled>/);
    assert.match(html, /<noscript><p class="refused">This page needs JavaScript/);
    // WebAssembly refused, by a host whose own policy allows scripts and
    // workers but not WebAssembly: the page says so, and its controls stay off.
    await whileServed(async () => {
      await waitFor("document.getElementById('status').textContent !== ''");
      assert.equal(await page().$eval("#status", (p) => p.textContent),
        "This page needs WebAssembly, which this browser does not allow here: it can convert nothing.");
      assert.equal(await page().$eval("#controls", (f) => f.disabled), true);
    }, { "Content-Security-Policy": "script-src 'unsafe-inline'; worker-src blob:" });
    // The browser says on its console what its policy refused.
    allowErrors = true;
  });

  it("runs from a static web server too, asking it for nothing but itself", async () => {
    await whileServed(async () => {
      const codes = Buffer.from([...Array(256).keys()]);
      assert.deepEqual(await convert({ "codes.alt": codes }, "alternate", "pc"), { "codes.pc": tables.alttopc });
    });
  });

  it("saves into a folder, where the browser can write one, each result streamed into its file", async () => {
    if (browserName !== "chromium") {
      // Firefox has no way to write into a folder the user picks: the zip.
      assert.equal(await page().$eval("#into-folder", (button) => button.hidden), true);
      return;
    }
    // An origin's private folder, which needs the page served, stands in for
    // the folder picker, which no headless browser can drive; the writing is
    // the browser's own.
    // Nothing to save before any file is chosen.
    assert.equal(await page().$eval("#into-folder", (button) => button.hidden), true);
    await whileServed(async () => {
      const tree = { "old/c.alt": sample(100), "old/letters/a.alt": sample(70000, 1) };
      writeTree(tree);
      await page().click('input[name="from"][value="alternate"]');
      await page().click('input[name="to"][value="pc"]');
      await page().evaluate(async () => {
        const own = await navigator.storage.getDirectory();
        // A file of a result's name already there: replaced only once whole.
        const older = await (await own.getDirectoryHandle("old", { create: true })).getFileHandle("c.pc", { create: true });
        const writing = await older.createWritable();
        await writing.write("older");
        await writing.close();
        window.showDirectoryPicker = async () => own;
      });
      await (await page().$("#folder")).uploadFile(join(folder, "old"));
      await waitFor("document.getElementById('status').textContent === 'Done.'");
      await page().click("#into-folder");
      await waitFor("document.querySelectorAll('#results li').length === 2 && document.getElementById('status').textContent === 'Done.'" +
        " && document.querySelectorAll('a[download]').length === 0");
      const written = await page().evaluate(async () => {
        const files = {};
        const walk = async (folder, path) => {
          for await (const [name, handle] of folder.entries()) {
            if (handle.kind === "directory") await walk(handle, `${path}${name}/`);
            else files[path + name] = btoa(String.fromCharCode(...new Uint8Array(await (await handle.getFile()).arrayBuffer())));
          }
        };
        await walk(await navigator.storage.getDirectory(), "");
        return files;
      });
      assert.deepEqual(Object.fromEntries(Object.entries(written).map(([name, data]) => [name, Buffer.from(data, "base64")])),
        { "old/c.pc": translate("alttopc", tree["old/c.alt"]), "old/letters/a.pc": translate("alttopc", tree["old/letters/a.alt"]) });
      assert.deepEqual(await textOf("#results li .controls > span"),
        ["Written into the folder as old/c.pc.", "Written into the folder as old/letters/a.pc."]);
    });
  });

  it("is labelled and works from the keyboard", async () => {
    const unlabelled = await page().$$eval("input, button", (controls) =>
      controls.filter((c) => !(c.labels?.length || c.getAttribute("aria-label") || c.textContent.trim())).map((c) => c.outerHTML));
    assert.deepEqual(unlabelled, []);
    // Two files chosen; then the sets changed with the arrow keys, and the
    // zip made with the Enter key, as a user without a mouse does.
    await convert({ "a.alt": sample(300), "b.alt": sample(200, 1) }, "alternate", "pc");
    // A file's two previews, opened from its line, each named by its caption.
    await page().focus("#results .show");
    await page().keyboard.press("Enter");
    await waitFor("!document.getElementById('preview').hidden");
    assert.deepEqual(await page().$$eval("#preview pre", (views) =>
      views.map((view) => document.getElementById(view.getAttribute("aria-labelledby")).textContent)), ["As the old machine shows it", "The result"]);
    await page().focus('input[name="to"][value="pc"]');
    await page().keyboard.press("ArrowDown");
    // From the alternate set, the alternate set is not offered: the arrow
    // goes on to UTF-8 text.
    await waitFor("document.querySelector('a[download]')?.download === 'a.utf8.txt'" +
      " && document.getElementById('status').textContent.startsWith('Done')");
    await page().focus("#all button");
    await page().keyboard.press("Enter");
    await waitFor("document.activeElement?.download === 'converted.zip'");
  });

  it("has nothing that axe-core finds, before and after a conversion, in light and dark", async () => {
    const axe = readFileSync(new URL("node_modules/axe-core/axe.min.js", import.meta.url), "utf8");
    const violations = async (onPage = page()) => {
      await onPage.evaluate(axe);
      return onPage.evaluate(async () => (await globalThis.axe.run()).violations
        .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`));
    };
    assert.deepEqual(await violations(), []);
    await convert({ "menu.alt": sample(5000), "notes.alt": sample(300, 1) }, "alternate", "pc");
    assert.deepEqual(await violations(), []);
    // A line of each kind: converted, kept as it is, held back with its
    // buttons; in the system's dark scheme too.
    const files = { "lettre.txt": iconv("UTF-8", charmap, french), "note.txt": Buffer.from(french),
      "court.txt": Buffer.from("ab\x8a", "latin1") };
    const paths = Object.entries(files).map(([name, data]) => { writeFileSync(join(folder, name), data); return join(folder, name); });
    const dark = await launch(browserName, { dark: true });
    try {
      const darkTab = await openPage(dark, pathToFileURL(pagePath).href);
      for (const onPage of [page(), darkTab.page]) {
        await choose("own", "utf-8", paths, onPage);
        await onPage.waitForFunction("document.getElementById('status').textContent.startsWith('Done')" +
          " && document.querySelectorAll('#results .file .controls').length === 3", { timeout: 120_000 });
        assert.deepEqual(await violations(onPage), []);
      }
    } finally {
      await dark.close();
    }
  });

  it("draws a focus ring for the keyboard, of 3:1 at least in light and dark, and none for a click", async () => {
    const luminance = (colour) => {
      const [r, g, b] = colour.match(/[\d.]+/g).slice(0, 3).map((c) => Number(c) / 255)
        .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const ring = (onPage) => onPage.evaluate(() => {
      // The ring of the focused control, or of its label where that has one.
      const focused = [document.activeElement, document.activeElement.closest("label")]
        .find((e) => e && getComputedStyle(e).outlineStyle !== "none") || document.activeElement;
      const style = getComputedStyle(focused);
      let ground = "rgb(255, 255, 255)";
      for (let e = focused; e; e = e.parentElement) {
        const colour = getComputedStyle(e).backgroundColor;
        if (!/rgba\(0, 0, 0, 0\)|transparent/.test(colour)) { ground = colour; break; }
      }
      // The canvas of a dark page is dark where no element paints it.
      if (ground === "rgb(255, 255, 255)" && matchMedia("(prefers-color-scheme: dark)").matches) ground = "rgb(18, 18, 18)";
      return { style: style.outlineStyle, width: parseFloat(style.outlineWidth), colour: style.outlineColor, ground };
    });
    const contrast = ({ colour, ground }) => {
      const [a, b] = [luminance(colour), luminance(ground)].sort((x, y) => y - x);
      return (a + 0.05) / (b + 0.05);
    };
    await page().click('input[name="to"][value="utf-8"]');
    assert.equal((await ring(page())).style, "none", "no ring after a click");
    // An arrow key moves the choice, and the focus with it, as the keyboard does.
    await page().keyboard.press("ArrowUp");
    const light = await ring(page());
    assert.ok(light.style !== "none" && light.width >= 2 && contrast(light) >= 3, JSON.stringify(light));
    const dark = await launch(browserName, { dark: true });
    try {
      const darkTab = await openPage(dark, pathToFileURL(pagePath).href);
      await darkTab.page.focus('input[name="to"][value="pc"]');
      await darkTab.page.keyboard.press("ArrowDown");
      const inDark = await ring(darkTab.page);
      assert.ok(inDark.style !== "none" && contrast(inDark) >= 3, JSON.stringify(inDark));
    } finally {
      await dark.close();
    }
  });

  it("reads in light and in dark, as the system has it", async () => {
    // Text and the report of what was lost: dark on light, light on dark.
    const brightness = (onPage) => onPage.evaluate(() => {
      const lost = document.createElement("p");
      lost.className = "lost";
      document.body.append(lost);
      const of = (element) => {
        const [r, g, b] = getComputedStyle(element).color.match(/\d+/g).map(Number);
        return (r * 299 + g * 587 + b * 114) / 1000;
      };
      return [of(document.body), of(lost)];
    });
    const light = await brightness(page());
    const dark = await launch(browserName, { dark: true });
    try {
      const darkTab = await openPage(dark, pathToFileURL(pagePath).href);
      const inDark = await brightness(darkTab.page);
      assert.deepEqual(darkTab.errors, []);
      assert.ok(light[0] < 80 && inDark[0] > 175, `text ${light[0]}, ${inDark[0]}`);
      assert.ok(light[1] < 128 && inDark[1] > 128, `what was lost ${light[1]}, ${inDark[1]}`);
    } finally {
      await dark.close();
    }
  });

  it("shows itself on a desktop and a phone, in light and dark, as the screenshots made here show", async () => {
    // Made where the page was built, for the documents to show.
    const shots = join(pagePath, "..", "screenshots");
    mkdirSync(shots, { recursive: true });
    // A menu in the PC set, its box-drawing line lost in the alternate set.
    const text = Buffer.from("Menu du jour\r\n\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\r\nCaf\x82 cr\x8Ame, 3 \x9C\r\nCr\x88pe au citron, 4 \x9C\r\nG\x83teau, 5 \x9C\r\n", "latin1");
    const shoot = async (tab, scheme) => {
      for (const [size, width, height] of [["desktop", 1280, 800], ["phone", 390, 844]]) {
        await tab.setViewport({ width, height });
        const path = join(shots, `${browserName}-${scheme}-${size}.png`);
        await tab.screenshot({ path });
        // A PNG of the viewport's width.
        assert.equal(readFileSync(path).readUInt32BE(16), width, path);
      }
    };
    writeFileSync(join(folder, "menu.pc"), text);
    await choose("pc", "alternate", [join(folder, "menu.pc")]);
    await waitFor("document.getElementById('status').textContent === 'Done.'");
    await shoot(page(), "light");
    const dark = await launch(browserName, { dark: true });
    try {
      const darkTab = await openPage(dark, pathToFileURL(pagePath).href);
      await choose("pc", "alternate", [join(folder, "menu.pc")], darkTab.page);
      await waitFor("document.getElementById('status').textContent === 'Done.'", darkTab.page);
      await shoot(darkTab.page, "dark");
      assert.deepEqual(darkTab.errors, []);
    } finally {
      await dark.close();
    }
  });

  it("answers at once while 64 MiB become UTF-8", async () => {
    // The longest wait of a timer set for every 50 ms on the page's own
    // thread, from the choice of the file to the end of its conversion.
    writeFileSync(join(folder, "large.alt"), sample(64 << 20));
    await page().evaluate(() => {
      let last = performance.now();
      window.longestWait = 0;
      window.ticks = setInterval(() => {
        const now = performance.now();
        window.longestWait = Math.max(window.longestWait, now - last);
        last = now;
      }, 50);
    });
    await choose("alternate", "utf-8", [join(folder, "large.alt")]);
    await waitFor("document.getElementById('status').textContent.startsWith('Done')");
    const longest = await page().evaluate(() => { clearInterval(window.ticks); return window.longestWait; });
    assert.deepEqual(await page().$$eval("a[download]", (links) => links.map((a) => a.download)), ["large.utf8.txt"]);
    assert.ok(longest <= 200, `the page answered nothing for ${longest.toFixed(0)} ms`);
  });

  it("tells a fault of its own from a file that cannot be read, and puts it on the console", async () => {
    // A report of what was lost that cannot be made: a fault of the page,
    // not of the file.
    await page().evaluate(() => {
      const endsWith = String.prototype.endsWith;
      String.prototype.endsWith = function (...ending) {
        if (this.startsWith("Lost: ")) throw new TypeError("planted fault");
        return endsWith.apply(this, ending);
      };
    });
    writeFileSync(join(folder, "a.alt"), sample(300));
    await choose("alternate", "pc", [join(folder, "a.alt")]);
    await waitFor("document.getElementById('status').textContent.startsWith('Done')");
    assert.deepEqual(await textOf(".lost"),
      ["a.alt could not be converted: the page met a fault of its own, which the browser's console shows."]);
    assert.ok(tab.errors.some((error) => /alttopc: a\.alt: .*planted fault/.test(error)), tab.errors.join("\n"));
    allowErrors = true;
  });

  it("says what was lost and shows both sets", async () => {
    const text = Buffer.from("À la carte: Øl, Šnaps — 3 £\r\n".repeat(3));
    await convert({ "menu.alt": iconv("UTF-8", charmap, text) }, "alternate", "pc");
    const [lost] = await textOf(".lost");
    for (const what of ["À to A, 3 times", "Ø to Ö, 3 times", "Š to S, 3 times", "— to ─, 3 times"]) assert.ok(lost.includes(what), lost);
    assert.ok(!lost.includes("£"), lost);
    const views = await textOf("pre");
    assert.ok(views[0].startsWith("À la carte: Øl, Šnaps — 3 £\n"), views[0]);
    assert.ok(views[1].startsWith("A la carte: Öl, Snaps ─ 3 £\n"), views[1]);
    // The PC set's 00h shows as the PC shows it, a blank, not as a raw NUL.
    await convert({ "nul.pc": Buffer.from("a\x00b\r\n") }, "pc", "alternate");
    assert.equal((await textOf("#source-view"))[0], "a b\n");
  });

  it("brings UTF-8 text into either set as the table says", async () => {
    // Today's text, as the module for iconv makes it too.
    const today = Buffer.from("Le cœur “sage” – 5 € … l’été À\n");
    // The README's .utf8.txt is taken off the name, not only its .txt.
    assert.deepEqual(await convert({ "today.utf8.txt": today }, "utf-8", "alternate"),
      { "today.alt": Buffer.from("Le coeur \"sage\" - 5 EUR ... l'\xc5t\xc5 \xa1\n", "latin1") });
    // (A name of its own for each file chosen: Chromium takes a file chosen
    // again under its old name as the one it had, which has changed.)
    assert.deepEqual(await convert({ "today 2.txt": today }, "utf-8", "pc"),
      { "today 2.pc": Buffer.from("Le coeur \"sage\" - 5 EUR ... l'\x82t\x82 A\n", "latin1") });
    // Every character of each set becomes its code, and every character of
    // the chart's list what the chart says, a character split across the
    // browser's reads and the module's blocks among them.
    const codes = Buffer.from([...Array(256).keys()]);
    const pcText = Buffer.from(iconv("CP437", "UTF-8", codes).toString("latin1").replace("\x14", "\xc2\xb6").replace("\x15", "\xc2\xa7"), "latin1");
    const listed = [];
    const chart = readFileSync(new URL("docs/tables.md", root), "utf8");
    // A row: "| U+hhhh | shown | codes = shown | codes = shown |", or "XX kept", or "nothing".
    for (const [, point, alternate, pc] of chart.matchAll(/^\| U\+([0-9A-F]+) \|.*?\| ((?:[0-9A-F]{2} )+|nothing).*?(?<!\\)\| ((?:[0-9A-F]{2} )+|nothing)/gm))
      listed.push([String.fromCodePoint(parseInt(point, 16)), alternate, pc]);
    assert.ok(listed.length > 600, `the chart lists ${listed.length}`);
    const spelled = (cell) => Buffer.from(cell === "nothing" ? [] : cell.trim().split(" ").map((c) => parseInt(c, 16)));
    const long = "a" + "é".repeat(70000);
    const text = Buffer.concat([iconv(charmap, "UTF-8", codes), Buffer.from("x" + listed.map(([c]) => c).join("") + long)]);
    const expected = Buffer.concat([codes, Buffer.from("x"), ...listed.map(([, alternate]) => spelled(alternate)),
      Buffer.from("a" + "\xc5".repeat(70000), "latin1")]);
    assert.deepEqual(await convert({ "all.txt": text }, "utf-8", "alternate"), { "all.alt": expected });
    const pcExpected = Buffer.concat([codes, Buffer.from("x"), ...listed.map(([, , pc]) => spelled(pc)),
      Buffer.from("a" + "\x82".repeat(70000), "latin1")]);
    const pcInput = Buffer.concat([pcText, Buffer.from("x" + listed.map(([c]) => c).join("") + long)]);
    assert.deepEqual(await convert({ "all 2.txt": pcInput }, "utf-8", "pc"), { "all 2.pc": pcExpected });
  });

  it("writes a character of the other set as the program's table writes it, by either road", async () => {
    const codes = Buffer.from([...Array(256).keys()]);
    // The alternate set through UTF-8 into the PC set, as alttopc makes it:
    // Ø as Ö, — as ─, the control codes 14h and 15h kept.
    assert.deepEqual(await convert({ "codes.txt": iconv(charmap, "UTF-8", codes) }, "utf-8", "pc"), { "codes.pc": tables.alttopc });
    // The PC set through UTF-8 into the alternate set, as pctoalt makes it,
    // but where pctoalt writes the full stop for want of a counterpart, or a
    // code that names no character, and for ■, which the alternate set holds.
    const alternate = [...iconv(charmap, "UTF-8", codes).toString("utf8")];
    const placed = [...codes].filter((code) => (tables.pctoalt[code] !== 0x2e || code === 0x2e) && code !== 0xfe &&
      !/[\ue000-\ue0ff]/.test(alternate[tables.pctoalt[code]]));
    const pcText = [...iconv("CP437", "UTF-8", codes).toString("utf8").replace("\x14", "\u00b6").replace("\x15", "\u00a7")];
    assert.deepEqual(await convert({ "placed.txt": Buffer.from(placed.map((code) => pcText[code]).join("")) }, "utf-8", "alternate"),
      { "placed.alt": Buffer.from(placed.map((code) => tables.pctoalt[code])) });
  });

  it("says what it replaced in UTF-8 text, drops a byte-order mark, and refuses what is not UTF-8", async () => {
    await convert({ "notes.txt": Buffer.from("\ufeff’a’b’ 5 € 6 € 字\u00a0.\n") }, "utf-8", "alternate");
    assert.deepEqual(await textOf(".lost"),
      ["Replaced: ’ to ', 3 times; € to EUR, twice; 字 to ., once; U+00A0 to a space, once."]);
    const [saved] = Object.values(await savedBy("a[download]"));
    assert.deepEqual(saved, Buffer.from("'a'b' 5 EUR 6 EUR . .\n"));
    // What becomes a code below 20h is said by the code, which shows as nothing.
    await convert({ "para.txt": Buffer.from("a\u00b6b\n") }, "utf-8", "alternate");
    assert.deepEqual(await textOf(".lost"), ["Replaced: ¶ to 14h, once."]);
    await convert({ "plain.txt": Buffer.from("\ufeffplain\x1b[0m\r\n") }, "utf-8", "pc");
    assert.deepEqual(await textOf(".lost"), ["Nothing lost."]);
    // One file is shown at once, its control codes as the chart shows them.
    assert.deepEqual(await textOf("#source-view"), ["plain\u241b[0m\n"]);
    assert.deepEqual(Object.values(await savedBy("a[download]")), [Buffer.from("plain\x1b[0m\r\n")]);
    // Not UTF-8: a bad byte, a surrogate, an overlong form, a character cut
    // off at the end; each said with the offset of its first bad byte, and
    // nothing offered for it.
    const bad = { "latin1.txt": [Buffer.from("caf\xe9!", "latin1"), 3],
      "surrogate.txt": [Buffer.from("ab\xed\xa0\x80", "latin1"), 2],
      "overlong.txt": [Buffer.from("\xc0\xaf", "latin1"), 0],
      "cut.txt": [Buffer.concat([Buffer.from("x".repeat(70000)), Buffer.from([0xe2, 0x82])]), 70000] };
    // UTF-16 without its byte-order mark, which is valid UTF-8 by accident,
    // full of NULs; with the mark, it is read as the text it is.
    const utf16 = { "unmarked.txt": Buffer.from("plain text\n", "utf16le") };
    for (const [name, data] of Object.entries(utf16)) writeFileSync(join(folder, name), data);
    writeFileSync(join(folder, "marked.txt"), Buffer.from("\ufeffcaf\u00e9\n", "utf16le"));
    const paths = Object.entries(bad).map(([name, [data]]) => { writeFileSync(join(folder, name), data); return join(folder, name); });
    writeFileSync(join(folder, "good.txt"), "good\n");
    await choose("utf-8", "pc", [...paths, ...Object.keys(utf16).map((name) => join(folder, name)), join(folder, "marked.txt"),
      join(folder, "good.txt")]);
    await waitFor("document.getElementById('status').textContent.startsWith('Done')");
    const said = await textOf(".lost");
    for (const [name, [, offset]] of Object.entries(bad))
      assert.ok(said.includes(`${name} is not UTF-8 text: its byte at offset ${offset} is not part of a character; nothing to save.`), said.join("\n"));
    for (const name of Object.keys(utf16))
      assert.ok(said.includes(`${name} looks like UTF-16 text without the mark that says so, which this page does not read: convert it into UTF-8 first (iconv -f UTF-16LE -t UTF-8); nothing to save.`), said.join("\n"));
    assert.deepEqual(await savedBy("a[download]"), { "good.pc": Buffer.from("good\n"), "marked.pc": Buffer.from("caf\x82\n", "latin1") });
    assert.equal(await page().$eval("#status", (p) => p.textContent), "Done; 5 not converted.");
    // UTF-8 text is not made into UTF-8 again.
    assert.equal(await page().$eval('input[name="to"][value="utf-8"]', (input) => input.disabled), true);
  });

  it("reads UTF-16 with its byte-order mark as the text it is, either way round", async () => {
    const text = "Où est la fenêtre? Le garçon a déjà mangé. 😀\r\n".repeat(40);
    const files = { "le.txt": Buffer.from("\ufeff" + text, "utf16le"),
      "be.txt": Buffer.from(Buffer.from("\ufeff" + text, "utf16le").swap16()),
      "broken.txt": Buffer.concat([Buffer.from("\ufeffab", "utf16le"), Buffer.from([0x00, 0xdc])]) };
    const paths = Object.entries(files).map(([name, data]) => { writeFileSync(join(folder, name), data); return join(folder, name); });
    await choose("own", "utf-8", paths);
    await waitFor("document.getElementById('status').textContent.startsWith('Done')");
    assert.deepEqual(await savedBy("a[download]"), { "le.utf8.txt": Buffer.from(text), "be.utf8.txt": Buffer.from(text) });
    const lines = await textOf("#results li");
    assert.match(lines.find((line) => line.startsWith("le.txt")), /From UTF-16 text, little-endian: Nothing lost/);
    assert.match(lines.find((line) => line.startsWith("be.txt")), /From UTF-16 text, big-endian: Nothing lost/);
    assert.match(lines.find((line) => line.startsWith("broken.txt")), /Is not text; not converted/);
    // Into the alternate set, what it lacks replaced as from UTF-8.
    await choose("own", "alternate", [paths[0]]);
    await waitFor("document.getElementById('status').textContent.startsWith('Done')");
    assert.deepEqual(Object.values(await savedBy("a[download]")), [iconv("UTF-8", charmap, text.replaceAll("😀", "."))]);
    assert.match((await textOf(".lost"))[0], /Replaced: 😀 to \., 40 times\./);
  });

  it("holds a file with NULs as not text, and finds a set past 8 MiB of ASCII", async () => {
    // The guess reads the whole file, not only its first read.
    const tail = iconv("UTF-8", "CP437", german.repeat(20));
    // Past its first read, the guess goes on as the file is converted by
    // what the start says; an end that says otherwise has the file
    // converted again, or held back, by the whole file's verdict.
    const ascii = Buffer.alloc(9 << 20, "plain ascii\n");
    const files = { "nuls.txt": Buffer.from("text\x00\x00more\n"), "late.txt": Buffer.concat([ascii, tail]),
      "late-nul.txt": Buffer.concat([ascii, Buffer.from("\x00")]), "lettre.txt": Buffer.concat(Array(100000).fill(iconv("UTF-8", charmap, french))) };
    const paths = Object.entries(files).map(([name, data]) => { writeFileSync(join(folder, name), data); return join(folder, name); });
    await choose("own", "utf-8", paths);
    await waitFor("document.getElementById('status').textContent.startsWith('Done')");
    const lines = await textOf("#results li");
    assert.match(lines.find((line) => line.startsWith("nuls.txt")), /Is not text; not converted\./);
    assert.match(lines.find((line) => line.startsWith("late-nul.txt")), /Is not text; not converted\./);
    assert.match(lines.find((line) => line.startsWith("late.txt")), /From the PC set( \(\w+\))?: Nothing lost/);
    assert.match(lines.find((line) => line.startsWith("lettre.txt")), /From the alternate set \(French\): Nothing lost/);
    const saved = await savedBy("a[download]", true);
    assert.deepEqual(saved, { "late.utf8.txt": sha256(Buffer.concat([ascii, Buffer.from(german.repeat(20))])),
      "lettre.utf8.txt": sha256(Buffer.from(french.repeat(100000))) });
    // A file held back offers no conversion into the set it would become.
    await choose("own", "pc", [join(folder, "nuls.txt")]);
    await waitFor("document.getElementById('status').textContent.startsWith('Done')");
    assert.deepEqual(await page().$$eval("#results button", (buttons) => buttons.map((b) => b.textContent).filter((t) => t.startsWith("From"))),
      ["From the alternate set"]);
  });

  it("puts a held file converted by its button into the zip, and saves a result from the keyboard", async () => {
    const paths = Object.entries({ "court.txt": Buffer.from("ab\x8a", "latin1"), "long.alt": iconv("UTF-8", charmap, french) })
      .map(([name, data]) => { writeFileSync(join(folder, name), data); return join(folder, name); });
    await choose("own", "utf-8", paths);
    await waitFor("document.getElementById('status').textContent.startsWith('Done')");
    await page().click('button[aria-label^="From the PC set"]');
    await waitFor("document.querySelectorAll('a[download]').length === 2");
    await page().click("#all button");
    await waitFor("document.querySelector('a[download=\"converted.zip\"]') !== null");
    const zip = (await savedBy('a[download="converted.zip"]'))["converted.zip"];
    const names = JSON.parse(execFileSync("python3", ["-c",
      "import io, json, sys, zipfile; print(json.dumps(sorted(zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read())).namelist())))"],
    { input: zip }));
    assert.deepEqual(names, ["court.utf8.txt", "long.utf8.txt"]);
    // Focus and Enter, no pointer anywhere: the file itself, not the page's "#".
    const saved = join(folder, "saved", "long.utf8.txt");
    rmSync(saved, { force: true });
    await page().focus('a[download="long.utf8.txt"]');
    await page().keyboard.press("Enter");
    for (const deadline = Date.now() + 60_000; !(existsSync(saved) && statSync(saved).size === Buffer.byteLength(french));) {
      assert.ok(Date.now() < deadline, "not saved from the keyboard");
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.deepEqual(readFileSync(saved), Buffer.from(french));
  });

  it("keeps each line's controls whole, where a pointer reaches them, at any width", async () => {
    // A long name, a long report of what was replaced, a file held back
    // with its buttons, each at a desktop's width, a tablet's, a desktop's
    // at 200% zoom and a phone's.
    const long = `${"a name longer than the line has room for, ".repeat(4).trim()}.txt`;
    const replaced = Array.from({ length: 60 }, (_, i) => String.fromCodePoint(0x100 + 2 * i)).join(" ");
    const files = { [long]: iconv("UTF-8", charmap, french), "many.txt": Buffer.from(`${french}${replaced}\n`),
      "court.txt": Buffer.from("ab\x8a", "latin1") };
    const paths = Object.entries(files).map(([name, data]) => { writeFileSync(join(folder, name), data); return join(folder, name); });
    // Into the PC set, the report of what was replaced; into UTF-8, a held
    // file's button for each set.
    for (const to of ["pc", "utf-8"]) for (const width of [1280, 800, 640, 320, 240]) {
      if (width === 1280) {
        await page().setViewport({ width, height: 900 });
        await choose("own", to, paths);
        // Done, and the held file's buttons of this run: into UTF-8, one for each set.
        await waitFor("document.getElementById('status').textContent.startsWith('Done') && " +
          `document.querySelectorAll('button[aria-label^="From the PC set"]').length === ${to === "utf-8" ? 1 : 0}`);
      }
      await page().setViewport({ width, height: 900 });
      await waitFor(`innerWidth === ${width} && document.querySelectorAll('#results .file .controls').length === 3`);
      await page().evaluate(() => new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn))));
      const faults = await page().evaluate(() => {
        const found = [];
        const lines = [...document.querySelectorAll("#results .file")];
        lines.forEach((line, i) => {
          if (i && line.getBoundingClientRect().top < lines[i - 1].getBoundingClientRect().bottom - 0.5)
            found.push(`line ${i} over the one above`);
          for (const control of line.querySelectorAll("a, button")) {
            control.scrollIntoView({ block: "nearest" });
            const r = control.getBoundingClientRect();
            const box = line.getBoundingClientRect();
            const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            if (r.width < 1 || r.left < box.left - 0.5 || r.right > box.right + 0.5 || r.top < box.top - 0.5 ||
                r.bottom > box.bottom + 0.5 || r.right > document.documentElement.clientWidth || !control.contains(hit))
              found.push(control.getAttribute("aria-label") ?? control.textContent);
          }
        });
        return found;
      });
      assert.deepEqual(faults, [], `at ${width} px, into ${to}`);
      assert.ok(await page().evaluate(() => document.documentElement.scrollWidth <= innerWidth), `wider than ${width} px`);
    }
  });

  it("keeps the focus on a line whose control went away, and the lines in the order seen", async () => {
    const files = { "court.txt": Buffer.from("ab\x8a", "latin1"), "long.alt": iconv("UTF-8", charmap, french) };
    const paths = Object.entries(files).map(([name, data]) => { writeFileSync(join(folder, name), data); return join(folder, name); });
    await choose("own", "utf-8", paths);
    await waitFor("document.getElementById('status').textContent.startsWith('Done')");
    // The held file converted from the keyboard: its button goes, the line
    // keeps the focus, and the next Tab is the line's own link.
    await page().focus('button[aria-label^="From the PC set"]');
    await page().keyboard.press("Enter");
    await waitFor("document.querySelectorAll('a[download]').length === 2");
    await page().evaluate(() => new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn))));
    assert.equal(await page().evaluate(() => document.activeElement.closest(".file")?.querySelector(".name").textContent),
      "court.txt");
    await page().keyboard.press("Tab");
    assert.equal(await page().evaluate(() => document.activeElement.download), "court.utf8.txt");
    assert.deepEqual(await page().$$eval("#results .file", (lines) => lines.map((l) => l.querySelector(".name").textContent)),
      ["court.txt", "long.alt"]);
    // Cancel from the keyboard: it goes away, and the focus goes to what it did.
    const large = Buffer.alloc(256 << 20, 0xc5);
    large[0] = 0;
    writeFileSync(join(folder, "large.alt"), large);
    await choose("alternate", "pc", [join(folder, "large.alt")]);
    await waitFor("!document.getElementById('cancel').hidden");
    await page().focus("#cancel");
    await page().keyboard.press("Enter");
    await waitFor("document.getElementById('status').textContent.startsWith('Cancelled')");
    assert.equal(await page().evaluate(() => document.activeElement.id), "status");
  });

  it("takes the keyboard alone through a line of each kind, in the order seen", async () => {
    // Converted, kept as it is, held back with its buttons, not text: Tab
    // goes through every control of the list in its order, and Shift+Tab
    // back, never to the page's body; Enter on Show opens the preview and
    // leaves the focus on it.
    const files = { "a lettre.txt": iconv("UTF-8", charmap, french), "b note.txt": Buffer.from(french),
      "c court.txt": Buffer.from("ab\x8a", "latin1"), "d binary": Buffer.from("x\x00y") };
    const paths = Object.entries(files).map(([name, data]) => { writeFileSync(join(folder, name), data); return join(folder, name); });
    await choose("own", "utf-8", paths);
    await waitFor("document.getElementById('status').textContent.startsWith('Done')" +
      " && document.querySelectorAll('#results .file .controls').length === 4");
    const name = () => page().evaluate(() => {
      const e = document.activeElement;
      return e === document.body ? "body" : e.getAttribute("aria-label") ?? e.textContent;
    });
    const controls = await page().$$eval("#results a, #results button", (all) => all.map((e) => e.getAttribute("aria-label") ?? e.textContent));
    assert.ok(controls.length >= 8, controls.join(" | "));
    await page().focus("#results a");
    const forward = [await name()];
    for (let i = 1; i < controls.length; i++) {
      await page().keyboard.press("Tab");
      forward.push(await name());
    }
    assert.deepEqual(forward, controls);
    const back = [];
    for (let i = 1; i < controls.length; i++) {
      await page().keyboard.down("Shift");
      await page().keyboard.press("Tab");
      await page().keyboard.up("Shift");
      back.push(await name());
    }
    assert.deepEqual(back, controls.slice(0, -1).reverse());
    await page().focus('#results .show[aria-label="Show c court.txt"]');
    await page().keyboard.press("Enter");
    await waitFor("!document.getElementById('preview').hidden");
    assert.equal(await name(), "Hide c court.txt");
  });

  it("says how far a run is once a second at most, not at each file", async () => {
    // The status is a live region: each change is read out.
    await page().evaluate(() => {
      window.statusChanges = 0;
      window.statusWatched = performance.now();
      new MutationObserver(() => window.statusChanges++)
        .observe(document.getElementById("status"), { childList: true, characterData: true, subtree: true });
    });
    const paths = Array.from({ length: 400 }, (_, i) => { writeFileSync(join(folder, `f${i}.alt`), sample(50, i)); return join(folder, `f${i}.alt`); });
    await choose("alternate", "pc", paths);
    await waitFor("document.getElementById('status').textContent.startsWith('Done')");
    const [changes, seconds] = await page().evaluate(() => [window.statusChanges, (performance.now() - window.statusWatched) / 1000]);
    // The start, once a second, and the end.
    assert.ok(changes <= Math.ceil(seconds) + 3, `${changes} changes in ${seconds.toFixed(1)} s`);
  });

  it("stops a held file's conversion by Cancel", async () => {
    // NULs are held as not text; the conversion asked for by the file's
    // button, and Cancel pressed at once, before the file could be read.
    const held = join(folder, "zeros.bin");
    writeFileSync(held, Buffer.alloc(1 << 20));
    await choose("own", "utf-8", [held]);
    await waitFor("document.getElementById('status').textContent.startsWith('Done')");
    await page().evaluate(() => {
      document.querySelector('button[aria-label^="From the PC set"]').click();
      document.getElementById("cancel").click();
    });
    await waitFor("[...document.querySelectorAll('#results li')].some((li) => li.textContent.includes('Cancelled; nothing to save.'))");
    assert.equal(await page().$$eval("a[download]", (links) => links.length), 0);
    assert.equal(await page().evaluate(() => page.workers.size), 0);
    assert.equal(await page().$eval("#cancel", (button) => button.hidden), true);
  });

  it("says so of a file that cannot be read", async () => {
    await convert({ "gone.alt": sample(1000), "kept.alt": sample(100) }, "alternate", "pc");
    unlinkSync(join(folder, "gone.alt"));
    // Another choice of set converts the files again: one is no longer there.
    await page().click('input[name="to"][value="utf-8"]');
    await waitFor("document.getElementById('status').textContent.startsWith('Done')");
    assert.ok((await textOf(".lost")).includes("gone.alt could not be read."));
    assert.deepEqual(await page().$$eval("a[download]", (links) => links.map((a) => a.download)), ["kept.utf8.txt"]);
    // The browser may report the failed read of the file itself on its console.
    allowErrors = true;
  });

  it("takes a whole folder, chosen or dropped, and gives back the same tree", async () => {
    const tree = { "old/c.alt": sample(100), "old/letters/a.alt": sample(200, 1), "old/menus/b.alt": sample(300, 2) };
    writeTree(tree);
    await page().click('input[name="from"][value="alternate"]');
    await page().click('input[name="to"][value="pc"]');
    const expected = Object.fromEntries(Object.entries(tree).map(([name, data]) => [name.replace(/\.alt$/, ".pc"), translate("alttopc", data)]));
    const zipped = async () => {
      await page().click("#all button");
      await waitFor("document.querySelector('a[download=\"converted.zip\"]') !== null");
      const zip = (await savedBy('a[download="converted.zip"]'))["converted.zip"];
      return Object.fromEntries(JSON.parse(execFileSync("python3", ["-c", `
import base64, io, json, sys, zipfile
with zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read())) as z:
    print(json.dumps([[i.filename, base64.b64encode(z.read(i)).decode()] for i in z.infolist()]))
`], { input: zip })).map(([name, data]) => [name, Buffer.from(data, "base64")]));
    };
    const done = async () => {
      await waitFor("document.querySelectorAll('a[download]').length === 3 && document.getElementById('status').textContent === 'Done.'");
      assert.deepEqual(await textOf(".name"), Object.keys(tree));
      assert.deepEqual(await page().$$eval("a[download]", (links) => links.map((a) => a.download)), ["c.pc", "a.pc", "b.pc"]);
      assert.deepEqual(await zipped(), expected);
    };
    // Chosen on the folder input: Firefox's driver cannot set a folder on
    // an input ("File error: Is directory"), so only Chromium does this part.
    if (browserName === "chromium") {
      await page().click('input[name="to"][value="pc"]');
      await (await page().$("#folder")).uploadFile(join(folder, "old"));
      await done();
    }
    // Dropped: no headless browser can drag a folder from the desktop, so
    // the entries that the browser gives for a dropped folder are made in the
    // page, of the files themselves, chosen on an input of the test's own.
    await dropTree(Object.keys(tree));
    await done();
  });

  it("gives no result the name of a folder, nor one that Windows keeps for a device", async () => {
    // old/d.alt would become old/d.pc, the folder that old/d.pc/e.alt's result
    // goes into; unzip would then lose e.pc.
    const tree = { "old/d.alt": sample(100), "old/d.pc/e.alt": sample(200, 1), "old/CON.alt": sample(30, 2),
      "old/lpt1.notes.alt": sample(40, 3), "old/nul/x.alt": sample(50, 4), "old/com10.alt": sample(60, 5) };
    writeTree(tree);
    await page().click('input[name="from"][value="alternate"]');
    await page().click('input[name="to"][value="pc"]');
    await dropTree(Object.keys(tree));
    await waitFor("document.getElementById('status').textContent === 'Done.'");
    await page().click("#all button");
    await waitFor("document.querySelector('a[download=\"converted.zip\"]') !== null");
    writeFileSync(join(folder, "converted.zip"), (await savedBy('a[download="converted.zip"]'))["converted.zip"]);
    mkdirSync(join(folder, "unpacked"));
    execFileSync("unzip", ["-q", join(folder, "converted.zip"), "-d", join(folder, "unpacked")]);
    const unpacked = { "old/CON_.pc": tree["old/CON.alt"], "old/com10.pc": tree["old/com10.alt"], "old/d (2).pc": tree["old/d.alt"],
      "old/d.pc/e.pc": tree["old/d.pc/e.alt"], "old/lpt1_.notes.pc": tree["old/lpt1.notes.alt"], "old/nul_/x.pc": tree["old/nul/x.alt"] };
    for (const [name, data] of Object.entries(unpacked))
      assert.deepEqual(readFileSync(join(folder, "unpacked", name)), translate("alttopc", data), name);
  });

  it("takes files dropped on the page", async () => {
    // The driver cannot drag from the desktop: the file is chosen on an
    // input of the test's own, then dropped on the page from there.
    writeFileSync(join(folder, "dropped.alt"), sample(3000));
    await page().click('input[name="from"][value="alternate"]');
    await page().click('input[name="to"][value="pc"]');
    await page().evaluate(() => {
      const other = document.createElement("input");
      other.type = "file";
      other.id = "other";
      document.body.append(other);
    });
    await (await page().$("#other")).uploadFile(join(folder, "dropped.alt"));
    const marked = await page().evaluate(() => {
      const dropped = new DataTransfer();
      dropped.items.add(document.getElementById("other").files[0]);
      document.dispatchEvent(new DragEvent("dragenter", { dataTransfer: dropped, bubbles: true }));
      const whileDragged = document.body.classList.contains("dragging");
      document.dispatchEvent(new DragEvent("drop", { dataTransfer: dropped, bubbles: true }));
      return [whileDragged, document.body.classList.contains("dragging")];
    });
    await waitFor("document.querySelectorAll('a[download]').length === 1");
    // While files were dragged over it the page showed where they go, and no longer.
    assert.deepEqual(marked, [true, false]);
    assert.deepEqual(await page().evaluate(() => [document.querySelector(".name").textContent,
      document.querySelector("a[download]").download]), ["dropped.alt", "dropped.pc"]);
  });

  it("saves a 600 MiB result whole", async () => {
    const size = 600 << 20;
    const piece = sample(1 << 20, 3);
    const out = openSync(join(folder, "huge.alt"), "w");
    for (let at = 0; at < size; at += piece.length) writeSync(out, piece);
    closeSync(out);
    await choose("alternate", "pc", [join(folder, "huge.alt")]);
    await waitFor("document.getElementById('status').textContent.startsWith('Done')");
    const link = await page().$("a[download]");
    assert.ok(link, `no link: ${await textOf(".lost")}`);
    const saved = openSync(await download(link, join(folder, "saved")), "r");
    const expected = translate("alttopc", piece);
    const got = Buffer.alloc(piece.length);
    for (let at = 0; at < size; at += piece.length) {
      assert.equal(readSync(saved, got, 0, piece.length, at), piece.length);
      assert.ok(got.equals(expected), `the saved result differs in the MiB at ${at}`);
    }
    closeSync(saved);
  });

  it("keeps each of eight 256 MiB results made one after another in one tab", async () => {
    // Each replaces the one before: the browser holds what the page let go of
    // until it collects its garbage, and may refuse a new result until then.
    const piece = Buffer.from(sample(1 << 20, 7).map((byte) => (byte % 20 === 0 ? byte | 0x80 : 0x20 + (byte % 0x5f))));
    // Not text, as the guess reads it (a NUL), so that it is converted as chosen.
    piece[0] = 0;
    const out = openSync(join(folder, "big.alt"), "w");
    for (let i = 0; i < 256; i++) writeSync(out, piece);
    closeSync(out);
    const codeLengths = [...iconv(charmap, "UTF-8", Buffer.from([...Array(256).keys()])).toString("utf8")].map((c) => Buffer.byteLength(c));
    const sizes = { pc: 256 << 20, "utf-8": 256 * piece.reduce((sum, byte) => sum + codeLengths[byte], 0) };
    await choose("alternate", "utf-8", [join(folder, "big.alt")]);
    for (let round = 0; round < 8; round++) {
      const to = round % 2 ? "pc" : "utf-8";
      if (round) await page().click(`input[name="to"][value="${to}"]`);
      await waitFor("document.getElementById('status').textContent.startsWith('Done')");
      assert.deepEqual(await page().$$eval("a[download]", (links) => links.map((a) => Number(a.dataset.bytes))), [sizes[to]],
        `round ${round + 1}: ${await textOf(".lost")}`);
    }
  });

  it("offers no link to a result or a zip that the browser cannot keep", async () => {
    // A browser that cannot keep a blob still makes it and fails only when
    // it is read (Chromium past 2 GiB); here every blob of 70 000 bytes or
    // more is such a blob.
    await page().evaluate(() => {
      const slice = Blob.prototype.slice;
      Blob.prototype.slice = function (...range) {
        const part = slice.apply(this, range);
        if (this.size >= 70000) part.arrayBuffer = () => Promise.reject(new DOMException("could not be read", "NotReadableError"));
        return part;
      };
    });
    const names = { "a.alt": 66000, "b.alt": 4000, "c.alt": 70000 };
    for (const [name, size] of Object.entries(names)) writeFileSync(join(folder, name), sample(size));
    await choose("alternate", "pc", Object.keys(names).map((name) => join(folder, name)));
    await waitFor("document.getElementById('status').textContent.startsWith('Done')");
    assert.deepEqual(await textOf("#status"), ["Done; 1 not converted."]);
    assert.deepEqual(await page().$$eval("a[download]", (links) => links.map((a) => a.download)), ["a.pc", "b.pc"]);
    assert.ok((await textOf(".lost")).includes("c.alt: its result, 68 KiB, is more than this browser can keep; nothing to save."));
    await page().click("#all button");
    await waitFor("!document.querySelector('#all button')");
    assert.match((await textOf("#all"))[0], /^The zip, 69 KiB, is more than this browser can keep; save the results one by one\.$/);
    assert.deepEqual(Object.keys(await savedBy("a[download]")), ["a.pc", "b.pc"]);
  });

  it("lets a conversion replaced while it runs mix nothing into the new one", async () => {
    const piece = sample(1 << 20, 1);
    const out = openSync(join(folder, "large.pc"), "w");
    for (let i = 0; i < 128; i++) writeSync(out, piece);
    closeSync(out);
    writeFileSync(join(folder, "other.pc"), sample(30000, 2));
    // The two files from the PC set to the alternate set, as the page shows
    // and saves them when nothing else runs.
    await choose("pc", "alternate", [join(folder, "large.pc"), join(folder, "other.pc")]);
    await waitFor("document.querySelectorAll('a[download]').length === 2");
    const alone = { lost: await textOf(".lost"), saved: await savedBy("a[download]", true) };
    // Then from the alternate set to the PC set, which counts what it loses
    // too, and back, chosen in the page as soon as the large file is under
    // way: each choice replaces the conversion before it.
    const at = await page().evaluate(() => new Promise((resolve) => {
      const pick = (name, value) => document.querySelector(`input[name="${name}"][value="${value}"]`).click();
      pick("from", "alternate");
      pick("to", "pc");
      const watch = setInterval(() => {
        // The bar is drawn with its line, at the next frame.
        const bar = document.querySelector("progress");
        if (!bar || bar.value === 0) return;
        clearInterval(watch);
        resolve(bar.value);
        pick("from", "pc");
        pick("to", "alternate");
      }, 0);
    }));
    assert.ok(at < 1, "the large file was converted before it could be replaced");
    await waitFor("document.getElementById('status').textContent === 'Done.'");
    // Long enough for the replaced conversions to have ended, had they gone on.
    await new Promise((resolve) => setTimeout(resolve, 3000));
    assert.deepEqual(await textOf("#status"), ["Done."]);
    assert.deepEqual(await textOf(".lost"), alone.lost);
    assert.deepEqual(await page().$$("#all button").then((buttons) => buttons.length), 1);
    assert.deepEqual(await savedBy("a[download]", true), alone.saved);
  });

  it("converts a 64 MiB file, its progress bar reaching its end", async () => {
    const data = sample(64 << 20);
    // Every value that the file's bar took, until it is put away.
    await page().evaluate(() => {
      window.barValues = [];
      new MutationObserver((changes) => window.barValues.push(...changes.map((change) => Number(change.target.value))))
        .observe(document.getElementById("results"), { subtree: true, attributeFilter: ["value"] });
    });
    assert.deepEqual(await convert({ "large.pc": data }, "pc", "alternate", true),
      { "large.alt": sha256(translate("pctoalt", data)) });
    const values = await page().evaluate(() => window.barValues);
    assert.ok(values.length > 10 && values.at(-1) === 1 && values.every((v, i) => i === 0 || v >= values[i - 1]), values.join(" "));
    assert.deepEqual(await page().$$eval("progress", (bars) => bars.length), 0);
  });
});
