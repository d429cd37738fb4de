// Debian's headless Chromium and Firefox ESR, driven by puppeteer-core (over
// the DevTools protocol and WebDriver BiDi), each with a fresh profile, and
// the page opened from file:// with its requests and console errors kept.
import { existsSync, readdirSync, rmSync, statSync } from "node:fs";
import { join } from "node:path";

import puppeteer from "puppeteer-core";

// Each browser as a user has it, or with the system's dark scheme (`dark`).
const browsers = {
  chromium: (dark) => ({
    browser: "chrome",
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    // The machine's closed network refuses Chromium's own connections.
    // Chromium runs as root only without its sandbox.
    args: ["--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--disable-quic",
      ...(process.getuid() === 0 ? ["--no-sandbox"] : []), ...(dark ? ["--force-dark-mode"] : [])],
  }),
  firefox: (dark) => ({
    browser: "firefox",
    executablePath: process.env.FIREFOX || "/usr/bin/firefox-esr",
    // A save opens no panel that would take the focus from the page.
    extraPrefsFirefox: { "browser.download.alwaysOpenPanel": false,
      ...(dark ? { "layout.css.prefers-color-scheme.content-override": 0 } : {}) },
  }),
};

export const browserNames = Object.keys(browsers);

// The browsers read file names (é ü.alt) and write text as UTF-8, whatever
// the caller's locale.
process.env.LC_ALL = "C.UTF-8";

export async function launch(name, { dark = false } = {}) {
  if (!browsers[name]) throw new Error(`no such browser: ${name} (${browserNames.join(", ")})`);
  const browser = await puppeteer.launch({ ...browsers[name](dark), headless: true, protocolTimeout: 600_000 });
  if (name === "chromium") await untilKeepsLargeResults(browser);
  // Each tab saves into a folder of its own through browser.setDownloadBehavior.
  const major = Number((await browser.version()).match(/(\d+)\./)?.[1]);
  if (name === "firefox" && major < 149) {
    await browser.close();
    throw new Error(`Firefox ${major} has no WebDriver BiDi browser.setDownloadBehavior (149 on); ` +
      "scripts/install-deps brings Debian's newer firefox-esr");
  }
  return browser;
}

// For its first second or two Chromium keeps 500 MiB of blobs in all, and
// later up to 2 GiB: no user chooses a file so soon, so the tests and the
// benchmark begin once a 600 MiB blob can be read back.
async function untilKeepsLargeResults(browser) {
  const page = await browser.newPage();
  try {
    for (const deadline = Date.now() + 60_000; ;) {
      const keeps = await page.evaluate(async () => {
        const blob = new Blob(Array(600).fill(new Uint8Array(1 << 20)));
        try { await blob.slice(blob.size - 1).arrayBuffer(); return true; } catch { return false; }
      });
      if (keeps) return;
      if (Date.now() > deadline) throw new Error("Chromium keeps no 600 MiB blob, a minute after it started");
      // Tried again at once, it goes on failing while the failed blob lasts.
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
  } finally {
    await page.close();
  }
}

// A fresh tab on the page, ready to take files, in a context of its own that
// saves what the page offers into `downloads` (when given) without asking;
// what it asks of the network and what it says on its console as errors are
// kept in `requests` and `errors` (a request that the page's own policy
// blocks is such an error). `close()` ends the tab and its context. Unless
// `ready` is false, the page has started when the tab is given.
export async function openPage(browser, pageUrl, downloads, { ready = true } = {}) {
  const context = await browser.createBrowserContext(
    downloads ? { downloadBehavior: { policy: "allow", downloadPath: downloads } } : {});
  const page = await context.newPage();
  const requests = [];
  const errors = [];
  page.on("request", (request) => requests.push(request.url()));
  page.on("console", (message) => { if (message.type() === "error") errors.push(message.text()); });
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(pageUrl);
  if (ready) await page.waitForFunction("document.body.dataset.ready === 'yes'", { timeout: 30_000 });
  return { page, requests, errors, close: () => context.close() };
}

// Saves what a link of the page offers as a user does, with a click, into
// `downloads` (the tab's), and gives the path of the file that the browser
// wrote once all of it is there (its size is the link's data-bytes); a save
// that the browser cancels is an error.
export async function download(link, downloads) {
  const [name, size] = await link.evaluate((a) => [a.download, Number(a.dataset.bytes)]);
  const path = join(downloads, name);
  // A name saved before would be saved under another.
  rmSync(path, { force: true });
  const deadline = Date.now() + 120_000;
  await link.click();
  // Both browsers write into a file of another name (.crdownload, .part)
  // until the whole result is there.
  const done = () => existsSync(path) && statSync(path).size === size &&
    !readdirSync(downloads).some((entry) => /\.(crdownload|part)$/.test(entry));
  while (!done()) {
    if (Date.now() > deadline) throw new Error(`${name}: not saved whole in time (${readdirSync(downloads).join(", ")})`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return path;
}
