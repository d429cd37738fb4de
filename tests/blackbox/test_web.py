"""The web page in a real headless browser, Debian's Chromium driven through
its chromedriver, opened from file:// as a user opens the file: all 256 codes
each way against the shared fixtures, UTF-8 against iconv with the charmap,
several files at once, an empty file, a 64 MiB file whose progress bar
reaches its end, what was lost, and never a network request or a console
error."""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from cases import TABLES, sample, translate

ROOT = Path(__file__).resolve().parents[2]
PAGE = Path(os.environ.get("WEB_PAGE", ROOT / "build" / "web" / "alttopc.html"))
CHARMAP = Path(os.environ.get("CHARMAP", ROOT / "build" / "alternate.charmap"))


def browser():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    # The machine's closed network refuses Chromium's own connections; a
    # fresh profile each time. Chromium runs as root only without its sandbox.
    for argument in ["--headless=new", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-quic"]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    driver_path = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    return webdriver.Chrome(service=Service(driver_path), options=options)


class WebPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not PAGE.is_file():
            raise AssertionError(f"not built: {PAGE}")
        cls.driver = browser()
        cls.driver.set_script_timeout(120)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.folder = Path(scratch.name)
        self.driver.get(PAGE.as_uri())
        self.wait_for("return document.body.dataset.ready === 'yes'")

    def tearDown(self):
        errors = [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [], "no console error")
        requests = [json.loads(entry["message"])["message"] for entry in self.driver.get_log("performance")]
        urls = [r["params"]["request"]["url"] for r in requests
                if r["method"] == "Network.requestWillBeSent"]
        self.assertEqual([u for u in urls if not u.startswith(("file:", "blob:", "data:"))], [],
                         "the page makes no network request")

    def wait_for(self, condition, timeout=120):
        deadline = time.monotonic() + timeout
        while not self.driver.execute_script(condition):
            self.assertLess(time.monotonic(), deadline, condition)
            time.sleep(0.05)

    def convert(self, files, source_set, target):
        """Chooses the sets, then the files, as a user does; the saved results by name."""
        from selenium.webdriver.common.by import By

        for name, value in [("from", source_set), ("to", target)]:
            self.driver.find_element(By.CSS_SELECTOR, f'input[name="{name}"][value="{value}"]').click()
        paths = []
        for name, data in files.items():
            (self.folder / name).write_bytes(data)
            paths.append(str(self.folder / name))
        self.driver.find_element(By.CSS_SELECTOR, "input[type=file]").send_keys("\n".join(paths))
        self.wait_for(f"return document.querySelectorAll('a[download]').length === {len(files)}"
                      " && document.getElementById('status').textContent.startsWith('Done')")
        saved = {}
        for link in self.driver.find_elements(By.CSS_SELECTOR, "a[download]"):
            data = self.driver.execute_async_script(
                "const done = arguments[1];"
                "fetch(arguments[0]).then(r => r.arrayBuffer()).then(b => {"
                "  const bytes = new Uint8Array(b); let text = '';"
                "  for (let i = 0; i < bytes.length; i += 32768)"
                "    text += String.fromCharCode(...bytes.subarray(i, i + 32768));"
                "  done(btoa(text)); })", link.get_attribute("href"))
            saved[link.get_attribute("download")] = base64.b64decode(data)
        return saved

    def text_of(self, selector):
        return self.driver.execute_script(
            f"return [...document.querySelectorAll('{selector}')].map(e => e.textContent)")

    def test_every_code_each_way(self):
        codes = bytes(range(256))
        self.assertEqual(self.convert({"codes.alt": codes}, "alternate", "pc"),
                         {"codes.pc": TABLES["alttopc"]})
        self.setUp()
        self.assertEqual(self.convert({"codes.pc": codes}, "pc", "alternate"),
                         {"codes.alt": TABLES["pctoalt"]})

    def test_utf_8_as_iconv_makes_it_with_the_charmap(self):
        codes = bytes(range(256))
        expected = subprocess.run(["iconv", "-f", str(CHARMAP), "-t", "UTF-8"], input=codes,
                                  capture_output=True, check=True).stdout
        self.assertEqual(self.convert({"codes.alt": codes}, "alternate", "utf-8"),
                         {"codes.txt": expected})
        # From the PC set: code page 437, with 14h and 15h as the PC shows them.
        self.setUp()
        expected = subprocess.run(["iconv", "-f", "CP437", "-t", "UTF-8"], input=codes,
                                  capture_output=True, check=True).stdout
        expected = expected.replace(b"\x14", "¶".encode()).replace(b"\x15", "§".encode())
        self.assertEqual(self.convert({"codes.pc": codes}, "pc", "utf-8"), {"codes.txt": expected})

    def test_several_files_and_an_empty_one(self):
        files = {"one.alt": sample(5000), "two.alt": sample(70000, seed=5), "empty.alt": b""}
        saved = self.convert(files, "alternate", "pc")
        self.assertEqual(saved, {name[:-4] + ".pc": translate("alttopc", data)
                                 for name, data in files.items()})

    def test_what_was_lost_and_what_it_shows(self):
        text = "À la carte: Øl, Šnaps — 3 £\r\n".encode()
        alternate = subprocess.run(["iconv", "-f", "UTF-8", "-t", str(CHARMAP)], input=text * 3,
                                   capture_output=True, check=True).stdout
        self.convert({"menu.alt": alternate}, "alternate", "pc")
        lost = self.text_of(".lost")[0]
        for what in ["À to A, 3 times", "Ø to Ö, 3 times", "Š to S, 3 times", "— to ─, 3 times"]:
            self.assertIn(what, lost)
        self.assertNotIn("£", lost)
        views = self.text_of("pre")
        self.assertTrue(views[0].startswith("À la carte: Øl, Šnaps — 3 £\n"), views[0])
        self.assertTrue(views[1].startswith("A la carte: Öl, Snaps ─ 3 £\n"), views[1])

    def test_a_file_that_cannot_be_read_is_said_to_be_so(self):
        from selenium.webdriver.common.by import By

        self.convert({"gone.alt": sample(1000), "kept.alt": sample(100)}, "alternate", "pc")
        (self.folder / "gone.alt").unlink()
        # Another choice of set converts the files again: one is no longer there.
        self.driver.find_element(By.CSS_SELECTOR, 'input[name="to"][value="utf-8"]').click()
        self.wait_for("return document.getElementById('status').textContent.startsWith('Done')")
        self.assertIn("gone.alt could not be read.", self.text_of(".lost"))
        self.assertEqual(self.driver.execute_script(
            "return [...document.querySelectorAll('a[download]')].map(a => a.download)"),
            ["kept.txt"])
        # Chromium reports the failed read of the file itself on its console.
        self.driver.get_log("browser")

    def test_files_dropped_on_the_page(self):
        from selenium.webdriver.common.by import By

        # The driver cannot drag from the desktop: the file is chosen on an
        # input of the test's own, then dropped on the page from there.
        (self.folder / "dropped.alt").write_bytes(sample(3000))
        self.driver.execute_script(
            "const other = document.createElement('input');"
            "other.type = 'file'; other.id = 'other'; document.body.append(other);")
        self.driver.find_element(By.ID, "other").send_keys(str(self.folder / "dropped.alt"))
        self.driver.execute_script(
            "const dropped = new DataTransfer();"
            "dropped.items.add(document.getElementById('other').files[0]);"
            "document.dispatchEvent(new DragEvent('drop', {dataTransfer: dropped, bubbles: true}));")
        self.wait_for("return document.querySelectorAll('a[download]').length === 1")
        self.assertEqual(self.driver.execute_script(
            "return [document.getElementById('files').files[0].name,"
            " document.querySelector('a[download]').download]"), ["dropped.alt", "dropped.pc"])

    def test_a_large_file_goes_through_with_its_progress(self):
        data = sample(64 << 20)
        saved = self.convert({"large.pc": data}, "pc", "alternate")
        self.assertEqual(saved["large.alt"], translate("pctoalt", data))
        self.assertEqual(self.driver.execute_script(
            "return [...document.querySelectorAll('progress')].map(p => p.value)"), [1])


if __name__ == "__main__":
    unittest.main()
