import { launch, openPage } from "./browsers.mjs";
import { pathToFileURL } from "node:url";
const code = `
onmessage = async ({ data: file }) => {
  const time = async (body) => { const start = performance.now(); await body(); return Math.round(performance.now() - start); };
  const out = {};
  for (let r = 0; r < 2; r++) {
  out.stream = await time(async () => { const reader = file.stream().getReader(); let n = 0, c = 0; for (;;) { const { value, done } = await reader.read(); if (done) break; n += value.length; c++; } out.chunk = n / c; });
  for (const mib of [1, 4, 16]) out["slice" + mib] = await time(async () => { for (let at = 0; at < file.size; at += mib << 20) { const b = new Uint8Array(await file.slice(at, at + (mib << 20)).arrayBuffer()); } });
  for (const mib of [1, 4]) out["sync" + mib] = await time(async () => { const r = new FileReaderSync(); for (let at = 0; at < file.size; at += mib << 20) { const b = new Uint8Array(r.readAsArrayBuffer(file.slice(at, at + (mib << 20)))); } });
  out.streamBlob = await time(async () => { const reader = file.stream().getReader(); const parts = []; for (;;) { const { value, done } = await reader.read(); if (done) break; parts.push(value); } const k = new Blob(parts); await k.slice(k.size - 1).arrayBuffer(); });
  out.slice4Blob = await time(async () => { const parts = []; for (let at = 0; at < file.size; at += 4 << 20) parts.push(new Uint8Array(await file.slice(at, at + (4 << 20)).arrayBuffer())); const k = new Blob(parts); await k.slice(k.size - 1).arrayBuffer(); });
  postMessage(JSON.stringify(out));
  }
};`;
for (const name of ["chromium", "firefox"]) {
  const browser = await launch(name);
  const tab = await openPage(browser, pathToFileURL("/work/main/build/web/alttopc.html").href);
  await tab.page.evaluate(() => { const i = document.createElement("input"); i.type = "file"; i.id = "bf"; document.body.append(i); });
  await (await tab.page.$("#bf")).uploadFile("/tmp/exp/big.alt");
  const r = await tab.page.evaluate((code) => new Promise((resolve) => { const w = new Worker(URL.createObjectURL(new Blob([code], { type: "text/javascript" }))); const got = []; w.onmessage = ({ data }) => { got.push(data); if (got.length == 2) resolve(got); }; w.postMessage(document.getElementById("bf").files[0]); }), code);
  console.log(name, r.join("\n  "));
  await browser.close();
}
