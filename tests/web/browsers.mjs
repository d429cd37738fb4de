// Debian's headless Chromium and Firefox ESR, driven by puppeteer-core (over
// the DevTools protocol and WebDriver BiDi), each with a fresh profile, and
// the page opened from file:// with its requests and console errors kept.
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
    extraPrefsFirefox: dark ? { "layout.css.prefers-color-scheme.content-override": 0 } : {},
  }),
};

export const browserNames = Object.keys(browsers);

export async function launch(name, { dark = false } = {}) {
  if (!browsers[name]) throw new Error(`no such browser: ${name} (${browserNames.join(", ")})`);
  return puppeteer.launch({ ...browsers[name](dark), headless: true, protocolTimeout: 600_000 });
}

// A fresh tab on the page, ready to take files; what it asks of the network
// and what it says on its console as errors are kept in `requests` and
// `errors` (a request that the page's own policy blocks is such an error).
export async function openPage(browser, pageUrl) {
  const page = await browser.newPage();
  const requests = [];
  const errors = [];
  page.on("request", (request) => requests.push(request.url()));
  page.on("console", (message) => { if (message.type() === "error") errors.push(message.text()); });
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(pageUrl);
  await page.waitForFunction("document.body.dataset.ready === 'yes'", { timeout: 30_000 });
  return { page, requests, errors };
}
