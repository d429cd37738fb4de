"""Writes the web page as one file: the page with both WebAssembly modules
inside it, so that it runs from file:// and from any static host, and its
content security policy allowing its own script alone, by that script's hash.
    python3 make_page.py PAGE.html SIMD.wasm PLAIN.wasm OUTPUT.html"""

import base64
import hashlib
import re
import sys
from pathlib import Path

page, simd, plain, output = sys.argv[1:]
text = Path(page).read_text(encoding="utf-8")
for name, module in [("@SIMD_MODULE@", simd), ("@PLAIN_MODULE@", plain)]:
    assert name in text, name
    text = text.replace(name, base64.b64encode(Path(module).read_bytes()).decode("ascii"))
# The one script that the browser runs as it stands; the worker's is text
# that the page makes a worker of.
scripts = re.findall(r"<script>(.*?)</script>", text, re.S)
assert len(scripts) == 1, "the page has one script to run"
digest = base64.b64encode(hashlib.sha256(scripts[0].encode("utf-8")).digest()).decode("ascii")
assert "@SCRIPT_HASH@" in text
text = text.replace("@SCRIPT_HASH@", f"'sha256-{digest}'")
Path(output).write_text(text, encoding="utf-8")
