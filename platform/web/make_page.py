"""Writes the web page as one file, from its sources beside PAGE.html: the
markup, with its style (page.css), the worker's script (worker.js) and the
page's script put in the places that name them, and both WebAssembly modules
inside the worker's, so that it runs from file:// and from any static host.
The page's script is one, made of the files of its jobs (PAGE_SCRIPTS), the
start-up (page.js) last. Its content security policy allows that script
alone, by its hash. The same sources make the same bytes.
    python3 make_page.py PAGE.html SIMD.wasm PLAIN.wasm OUTPUT.html"""

import base64
import hashlib
import sys
from pathlib import Path

page, simd, plain, output = sys.argv[1:]
sources = Path(page).parent


# The page's script, in the order of its parts: each a job's functions, and
# the start-up, which calls them, last.
PAGE_SCRIPTS = ["naming.js", "reports.js", "list.js", "zip.js", "run.js", "page.js"]
page_script = '"use strict";\n' + "\n".join((sources / name).read_text(encoding="utf-8") for name in PAGE_SCRIPTS)


def put_in(text, place, opening, source, closing="</script>"):
    assert text.count(place) == 1, place
    body = page_script if source == "page.js" else (sources / source).read_text(encoding="utf-8")
    return text.replace(place, f"{opening}\n{body}{closing}")


text = Path(page).read_text(encoding="utf-8")
text = put_in(text, '<link rel="stylesheet" href="page.css">', "<style>", "page.css", "</style>")
# The worker's script is text that the page makes a worker of; the page's is
# the one script that the browser runs as it stands.
text = put_in(text, '<script id="worker" type="text/x-worker" src="worker.js"></script>',
              '<script id="worker" type="text/x-worker">', "worker.js")
text = put_in(text, '<script src="page.js"></script>', "<script>", "page.js")
for name, module in [("@SIMD_MODULE@", simd), ("@PLAIN_MODULE@", plain)]:
    assert text.count(name) == 1, name
    text = text.replace(name, base64.b64encode(Path(module).read_bytes()).decode("ascii"))
# The hash is of the script's text as it stands between its tags.
script = "\n" + page_script
digest = base64.b64encode(hashlib.sha256(script.encode("utf-8")).digest()).decode("ascii")
assert text.count("@SCRIPT_HASH@") == 1
text = text.replace("@SCRIPT_HASH@", f"'sha256-{digest}'")
Path(output).write_text(text, encoding="utf-8")
