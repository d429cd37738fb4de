import { launch, openPage } from "./browsers.mjs";
import { pathToFileURL } from "node:url";
for (const name of ["chromium", "firefox"]) {
  const browser = await launch(name);
  for (const [file, from, to] of [["/tmp/exp/big.alt", "alternate", "pc"], ["/tmp/exp/big.alt", "alternate", "utf-8"], ["/tmp/exp/big.utf8", "utf-8", "alternate"]]) {
    for (let r = 0; r < 2; r++) {
      const tab = await openPage(browser, pathToFileURL("/work/main/build/web/alttopc.html").href);
      tab.page.on("console", (m) => { if (m.text().startsWith("TIMES")) console.log(name, from, to, m.text()); });
      await tab.page.click(`input[name="from"][value="${from}"]`);
      await tab.page.click(`input[name="to"][value="${to}"]`);
      await (await tab.page.$("#files")).uploadFile(file);
      await tab.page.waitForFunction(() => document.getElementById("status").textContent.startsWith("Done"), { timeout: 100000 });
      await new Promise((r) => setTimeout(r, 300));
      await tab.close();
    }
  }
  await browser.close();
}
