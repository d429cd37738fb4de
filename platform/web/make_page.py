"""Writes the web page as one file: the page with both WebAssembly modules
inside it, so that it runs from file:// and from any static host.
    python3 make_page.py PAGE.html SIMD.wasm PLAIN.wasm OUTPUT.html"""

import base64
import sys
from pathlib import Path

page, simd, plain, output = sys.argv[1:]
text = Path(page).read_text(encoding="utf-8")
for name, module in [("@SIMD_MODULE@", simd), ("@PLAIN_MODULE@", plain)]:
    assert name in text, name
    text = text.replace(name, base64.b64encode(Path(module).read_bytes()).decode("ascii"))
Path(output).write_text(text, encoding="utf-8")
