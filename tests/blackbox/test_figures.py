"""Figures that the documents state of the build, against the build: the web
page's size, the module for iconv's, the host programs' and the DOS programs' in
docs/internals.md, and
the README's screenshot of the page. (The README's
table of the DOS programs' sizes is checked with their code, in
test_8086_code.py.)"""

import os
import re
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("BUILD_DIR", ROOT / "build"))
INTERNALS = ROOT / "docs" / "internals.md"


def stated(pattern):
    text = " ".join(INTERNALS.read_text().split())
    found = re.search(pattern, text)
    assert found, f"docs/internals.md does not say: {pattern}"
    return int(found.group(1).replace(" ", ""))


class Figures(unittest.TestCase):
    def test_the_page_is_as_large_as_the_documents_say(self):
        page = BUILD / "web" / "alttopc.html"
        self.assertTrue(page.is_file(), f"not built: {page}")
        self.assertEqual(stated(r"`build/web/alttopc\.html`, (\d[\d ]*) bytes"),
                         page.stat().st_size)

    def test_the_module_for_iconv_is_as_large_as_the_documents_say(self):
        module = BUILD / "gconv" / "ALTERNATE.so"
        self.assertTrue(module.is_file(), f"not built: {module}")
        self.assertEqual(stated(r"`build/gconv/ALTERNATE\.so`, (\d[\d ]*) bytes as built"),
                         module.stat().st_size)

    def test_the_dos_programs_are_as_large_as_the_documents_say(self):
        size = stated(r"The programs are (\d+) bytes each")
        for name in ["ALTTOPC.COM", "PCTOALT.COM"]:
            program = BUILD / "dos" / name
            self.assertTrue(program.is_file(), f"not built: {program}")
            self.assertEqual(program.stat().st_size, size, name)
            self.assertEqual(stated(rf"\| `{name}` \| (\d+) bytes \|"), size, name)

    def test_the_host_programs_are_as_large_as_the_documents_say(self):
        size = stated(r"The programs are (\d[\d ]*) bytes each as built")
        for name in ["alttopc", "pctoalt"]:
            program = BUILD / name
            self.assertTrue(program.is_file(), f"not built: {program}")
            self.assertEqual(program.stat().st_size, size, name)

    def test_the_readme_shows_the_page_as_its_tests_photograph_it(self):
        # The page's tests make their desktop screenshots 1280 by 800.
        shown = re.search(r"!\[[^]]*\]\((docs/[^)]+\.png)\)", (ROOT / "README.md").read_text())
        self.assertTrue(shown, "the README shows no screenshot")
        png = (ROOT / shown.group(1)).read_bytes()
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual((int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")), (1280, 800))


if __name__ == "__main__":
    unittest.main()
