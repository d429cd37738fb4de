#!/usr/bin/python3
"""The web page's speed in headless Chromium (Debian's, through
python3-selenium): a 256 MiB file (text, 5% of its bytes from 80h up)
converted from the alternate set to the PC set as the page does it, beside a
loop in the same page that only copies the same blocks into the module's
memory and out. Run by hand, with Debian's Python:

    /usr/bin/python3 bench/web_page.py [BUILD_DIR] [--quick]
"""

import os
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "blackbox"))
from test_web import browser  # noqa: E402

MIB = 1 << 20

COPY_ONLY = """
const done = arguments[0];
const file = document.getElementById("files").files[0];
const start = performance.now();
(async () => {
  const reader = file.stream().getReader();
  const parts = [];
  for (;;) {
    const { value, done: ended } = await reader.read();
    if (ended) break;
    const out = new Uint8Array(value.length);
    for (let at = 0; at < value.length; at += blockSize) {
      const part = value.subarray(at, at + blockSize);
      block().set(part);
      out.set(block().subarray(0, part.length), at);
    }
    parts.push(out);
  }
  new Blob(parts);
  done(performance.now() - start);
})();
"""


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    build = Path(args[0] if args else ROOT / "build")
    size = (32 if "--quick" in sys.argv else 256) * MIB
    page = build / "web" / "alttopc.html"
    print(f"page: {page}, {page.stat().st_size} bytes")
    with tempfile.TemporaryDirectory(dir="/dev/shm") as scratch:
        source = Path(scratch, "big.alt")
        noise = os.urandom(MIB)
        chunk = bytes(0x80 + b % 128 if b < 13 else (10 if b == 13 else 32 + b % 95) for b in noise)
        with open(source, "wb") as out:
            for _ in range(size // MIB):
                out.write(chunk)
        driver = browser()
        driver.set_script_timeout(600)
        try:
            from selenium.webdriver.common.by import By
            for round_number in range(3):
                driver.get(page.as_uri())
                while driver.execute_script("return document.body.dataset.ready") != "yes":
                    time.sleep(0.05)
                # The copy loop first, on the file chosen without a change event.
                driver.execute_script(
                    "document.getElementById('files').removeEventListener('change', convertAll)")
                driver.find_element(By.ID, "files").send_keys(str(source))
                copy_ms = driver.execute_async_script(COPY_ONLY)
                # Timed in the page, as the copy is: from the choice to the saved links.
                page_s = driver.execute_async_script(
                    "const done = arguments[0], start = performance.now();"
                    "convertAll().then(() => done((performance.now() - start) / 1000))")
                print(f"round {round_number + 1}: page {size / page_s / 1e6:6.0f} MB/s, "
                      f"copy only {size / (copy_ms / 1000) / 1e6:6.0f} MB/s, "
                      f"ratio {copy_ms / 1000 / page_s:.2f} (target: at least 0.7)")
        finally:
            driver.quit()


if __name__ == "__main__":
    main()
