"""Figures that the documents state of the build, against the build: the web
page's size, the module for iconv's and the host programs' in bench/RESULTS.md,
the DOS programs' in docs/internals.md, and
the README's screenshot of the page. (The README's
table of the DOS programs' sizes is checked with their code, in
test_8086_code.py.)"""

import os
import re
import subprocess
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("BUILD_DIR", ROOT / "build"))
INTERNALS = ROOT / "docs" / "internals.md"
RESULTS = ROOT / "bench" / "RESULTS.md"


def stated(pattern):
    text = " ".join(INTERNALS.read_text().split())
    found = re.search(pattern, text)
    assert found, f"docs/internals.md does not say: {pattern}"
    return int(found.group(1).replace(" ", ""))


def compiler_of_the_build(variable):
    """The build's compiler named by its cache variable, as "gcc 12.2.0" or
    "clang 14.0.6"."""
    cache = (BUILD / "CMakeCache.txt").read_text()
    path = re.search(rf"^{variable}:\w+=(.*)$", cache, re.M).group(1)
    version = subprocess.run([path, "--version"], capture_output=True, text=True,
                             check=True).stdout.splitlines()[0]
    number = re.search(r"(\d+\.\d+\.\d+)", version).group(1)
    return f"{'clang' if 'clang' in version else 'gcc'} {number}"


class Figures(unittest.TestCase):
    """A size is that of one toolchain's build, and comes with a budget: any
    build keeps within the budget, and the build of the compiler that the
    document names has the size itself."""

    def holds_as_stated(self, pattern, variable, size):
        text = " ".join(RESULTS.read_text().split())
        found = re.search(pattern + r" as built by (\w+ [\d.]+)[^(]*?within a budget of (\d[\d ]*) bytes",
                          text)
        self.assertTrue(found, f"bench/RESULTS.md does not say: {pattern} as built by ... within a budget")
        figure, compiler, budget = (int(found.group(1).replace(" ", "")), found.group(2),
                                    int(found.group(3).replace(" ", "")))
        self.assertLessEqual(size, budget, "past the documented budget")
        if compiler == compiler_of_the_build(variable):
            self.assertEqual(size, figure, f"the size documented for {compiler}")

    def test_the_page_is_as_large_as_the_documents_say(self):
        page = BUILD / "web" / "alttopc.html"
        self.assertTrue(page.is_file(), f"not built: {page}")
        self.holds_as_stated(r"`build/web/alttopc\.html`, (\d[\d ]*) bytes", "WASM_CLANG",
                             page.stat().st_size)

    def test_the_module_for_iconv_is_as_large_as_the_documents_say(self):
        module = BUILD / "gconv" / "ALTERNATE.so"
        self.assertTrue(module.is_file(), f"not built: {module}")
        self.holds_as_stated(r"`build/gconv/ALTERNATE\.so`, (\d[\d ]*) bytes", "CMAKE_CXX_COMPILER",
                             module.stat().st_size)

    def test_the_dos_programs_are_as_large_as_the_documents_say(self):
        size = stated(r"The programs are (\d+) bytes each")
        for name in ["ALTTOPC.COM", "PCTOALT.COM"]:
            program = BUILD / "dos" / name
            self.assertTrue(program.is_file(), f"not built: {program}")
            self.assertEqual(program.stat().st_size, size, name)
            self.assertEqual(stated(rf"\| `{name}` \| (\d+) bytes \|"), size, name)

    def test_the_host_programs_are_as_large_as_the_documents_say(self):
        for name in ["alttopc", "pctoalt"]:
            program = BUILD / name
            self.assertTrue(program.is_file(), f"not built: {program}")
            with self.subTest(name):
                self.holds_as_stated(r"The programs are (\d[\d ]*) bytes each", "CMAKE_CXX_COMPILER",
                                     program.stat().st_size)

    def test_the_guess_s_costs_are_those_of_the_code(self):
        # Each kind's cost in guess/guess.cpp (quarters of a bit) against the
        # row of docs/internals.md's table that names it.
        code = (ROOT / "guess" / "guess.cpp").read_text()
        table = code[code.index("costs_of_kinds[] = {"):code.index("};", code.index("costs_of_kinds[] = {"))]
        costs = {kind: int(cost) for kind, cost in re.findall(r"\{(\w+), (\d+)\}", table)}
        rows = {
            "opening": "an opening sign", "closing": "a closing sign", "apostrophe": "the apostrophe",
            "sign": "another sign of prose", "rare_sign": "a sign that prose all but never uses",
            "foreign_letter": "a letter of another language", "box": "box drawing",
            "no_break_space": "a no-break space", "control": "a control code, or a code that names nothing",
            "unnamed_code": "a control code, or a code that names nothing",
        }
        self.assertEqual(set(costs) - set(rows), {"edge", "letter"}, "a kind the document has no row for")
        text = INTERNALS.read_text()
        for kind, row in rows.items():
            with self.subTest(kind):
                found = re.search(rf"^\| {re.escape(row)}[^|]*\| (\d+) bits", text, re.M)
                self.assertTrue(found, f"docs/internals.md has no row for {row}")
                self.assertEqual(int(found.group(1)) * 4, costs[kind])

    def test_the_model_is_as_large_as_the_documents_say(self):
        model = (ROOT / "guess" / "language_model.hpp").read_text()
        widths = [int(w) for w in re.search(r"language_width\[model_language_count\] = \{([^}]*)\}", model)
                  .group(1).replace(",", " ").split()]
        letters = int(re.search(r"model_size = (\d+);", model).group(1))
        stated = re.search(r"(\d+) tables of (\d+) to (\d+) places\s+wide, ([\d ]+) bytes in all, where a table of "
                           r"all (\d+) letters and the edge for each would take\s+([\d ]+) bytes", INTERNALS.read_text())
        self.assertTrue(stated, "docs/internals.md does not give the model's size")
        number = lambda text: int(text.replace(" ", ""))  # noqa: E731
        self.assertEqual([int(stated.group(i)) for i in (1, 2, 3)], [len(widths), min(widths), max(widths)])
        self.assertEqual(number(stated.group(4)), sum(w * w for w in widths))
        self.assertEqual((int(stated.group(5)), number(stated.group(6))), (letters - 1, len(widths) * letters * letters))

    def test_the_readme_shows_the_page_as_its_tests_photograph_it(self):
        # The page's tests make their desktop screenshots 1280 by 800.
        shown = re.search(r"!\[[^]]*\]\((docs/[^)]+\.png)\)", (ROOT / "README.md").read_text())
        self.assertTrue(shown, "the README shows no screenshot")
        png = (ROOT / shown.group(1)).read_bytes()
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual((int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")), (1280, 800))


if __name__ == "__main__":
    unittest.main()
