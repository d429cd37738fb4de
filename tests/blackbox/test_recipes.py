"""What the documents show users to type, run as they show it, and what they
say about a round trip, checked against the tables."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from cases import TABLES, sample, translate

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("PROGRAM_DIR", ROOT / "build"))
CHARMAP = Path(os.environ.get("CHARMAP", BUILD / "alternate.charmap"))
MAN_DIR = Path(os.environ.get("MAN_DIR", BUILD / "man"))
# The build's module for iconv, as if the package were installed.
GCONV_DIR = Path(os.environ.get("GCONV_DIR", BUILD / "gconv"))
# The build's codec for Python, as if its package were installed.
PYTHON_DIR = Path(os.environ.get("PYTHON_DIR", BUILD / "python"))
INSTALLED_CHARMAP = re.compile(r"/\S*/share/alttopc/alternate\.charmap")

ALTERNATE_TEXT = "À bientôt, Øystein — § 4, Šárka, ¼ £ ¥ ±\n"


def alternate(text):
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", str(CHARMAP)], input=text.encode(),
                          capture_output=True, check=True, timeout=60).stdout


def readme_recipes():
    readme = (ROOT / "README.md").read_text()
    recipes = {}
    for match in re.finditer(r"\n( *)<!-- recipe: (\S+) -->\n((?:\1    .*\n|\n)+)", readme):
        indent = len(match.group(1)) + 4
        lines = [line[indent:] for line in match.group(3).rstrip("\n").split("\n")]
        recipes[match.group(2)] = "\n".join(lines) + "\n"
    return recipes


def unroff(line):
    for roff, text in [("\\-", "-"), ("\\(ti", "~"), ("\\(aq", "'"), ("\\&", ""), ("\\e", "\\")]:
        line = line.replace(roff, text)
    return line


def man_examples(page):
    source = (MAN_DIR / page).read_text()
    return [unroff(block) for block in re.findall(r"^\.Bd -literal[^\n]*\n(.*?)^\.Ed\n", source, re.S | re.M)]


def ranges_of(text):
    codes = set()
    for part in re.split(r",\s*|\s+and\s+", text.strip()):
        bounds = [int(bound.rstrip("h"), 16) for bound in re.split(r"-|\\\(en", part)]
        codes.update(range(bounds[0], bounds[-1] + 1))
    return codes


def kept_by_round_trip(first, then):
    return {code for code in range(256) if TABLES[then][TABLES[first][code]] == code}


class Recipes(unittest.TestCase):
    def setUp(self):
        self.assertTrue(CHARMAP.is_file(), f"not built: {CHARMAP}")
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.folder = Path(scratch.name)

    def run_shell(self, script):
        script = INSTALLED_CHARMAP.sub(str(CHARMAP), script)
        # python3 is a venv's with the build's wheel installed, as a user's
        # is once the wheel or the package is.
        environment = dict(os.environ, PATH=f"{BUILD}:{python_with_the_wheel()}:{os.environ['PATH']}",
                           GCONV_PATH=str(GCONV_DIR))
        return subprocess.run(["bash", "-c", script], cwd=self.folder, env=environment,
                              capture_output=True, timeout=120)


_venv = []


def python_with_the_wheel():
    """The folder of a venv's python3 with the build's wheel installed, made
    once for all the tests."""
    if not _venv:
        folder = tempfile.mkdtemp()
        wheels = sorted(PYTHON_DIR.glob("alternate_codec-*-py3-none-any.whl"))
        assert len(wheels) == 1, f"the build's wheel in {PYTHON_DIR}"
        subprocess.run(["python3", "-m", "venv", f"{folder}/venv"], check=True, timeout=300,
                       capture_output=True)
        subprocess.run([f"{folder}/venv/bin/python3", "-m", "pip", "install", "-q", "--no-index",
                        "--disable-pip-version-check", str(wheels[0])], check=True, timeout=300,
                       capture_output=True)
        import atexit
        atexit.register(shutil.rmtree, folder, True)
        _venv.append(f"{folder}/venv/bin")
    return _venv[0]


# The same French text in three sets, for the mixed folder.
MIXED_TEXT = "Où est la fenêtre? Le garçon a déjà mangé sa crème près de l'église.\n"
MIXED = {"letter": alternate(MIXED_TEXT), "invoice": MIXED_TEXT.encode("cp437"), "notes": MIXED_TEXT.encode()}


class ReadmeRecipes(Recipes):
    recipes = readme_recipes()

    def test_the_readme_shows_every_recipe_that_is_run(self):
        self.assertEqual(list(self.recipes),
                         ["folder", "tree", "tree-utf8", "in-place", "mixed", "utf-8", "charmap", "python"])

    def test_the_recipes_in_order_in_one_folder_ruin_nothing(self):
        # As a user follows them: every file keeps what its name says it holds.
        letter, menu = alternate(ALTERNATE_TEXT), sample(300, seed=3)
        tree = {"a.alt": sample(100), "sub folder/deeper/c d.alt": sample(9000, 2)}
        notes = "Ça coûte 5 £, ¼ de plus\n"
        (self.folder / "letter.alt").write_bytes(letter)
        (self.folder / "menu.alt").write_bytes(menu)
        for name, data in tree.items():
            (self.folder / "old" / name).parent.mkdir(parents=True, exist_ok=True)
            (self.folder / "old" / name).write_bytes(data)
        (self.folder / "notes.utf8.txt").write_text(notes)
        (self.folder / "letter.pc").write_bytes(b"an older translation")
        (self.folder / "mixed").mkdir()
        for name, data in MIXED.items():
            (self.folder / "mixed" / name).write_bytes(data)
        for name, script in self.recipes.items():
            with self.subTest(name):
                result = self.run_shell(script)
                self.assertEqual((result.returncode, result.stderr), (0, b""), name)
                if name == "python":
                    self.assertEqual(result.stdout, ALTERNATE_TEXT.encode() + b"\n")
        expected = {"letter.alt": letter, "menu.alt": menu, "pc/letter.pc": translate("alttopc", letter),
                    "pc/menu.pc": translate("alttopc", menu), "letter.pc": translate("alttopc", letter),
                    "letter.utf8.txt": ALTERNATE_TEXT.encode(), "notes.utf8.txt": notes.encode(),
                    "notes.alt": alternate(notes)}
        expected.update({f"pc/{name[:-4]}.pc": translate("alttopc", data) for name, data in tree.items()})
        expected.update({f"old/{name}": data for name, data in tree.items()})
        # Into UTF-8 with every character kept, and back as it was.
        expected.update({f"utf8/{name[:-4]}.utf8.txt": subprocess.run(
            ["iconv", "-f", str(CHARMAP), "-t", "UTF-8"], input=data, capture_output=True,
            check=True, timeout=60).stdout for name, data in tree.items()})
        expected.update({f"back/{name}": data for name, data in tree.items()})
        expected.update({f"mixed-utf8/{name}": MIXED_TEXT.encode() for name in MIXED})
        for name, data in expected.items():
            self.assertEqual((self.folder / name).read_bytes(), data, name)
        self.assertFalse((self.folder / "letter.pc.new").exists())

    def test_a_mixed_folder_each_file_from_its_own_set(self):
        (self.folder / "mixed" / "sub").mkdir(parents=True)
        # An empty file is copied as it is; one that cannot be told is named.
        for name, data in {**MIXED, "short": b"x\xe9y", "empty.txt": b"", "sub/menu.pc": MIXED["invoice"]}.items():
            (self.folder / "mixed" / name).write_bytes(data)
        result = self.run_shell(self.recipes["mixed"])
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertRegex(result.stderr.decode(), r"^altconv: mixed/short: left out: unsure  .* or .*\n$")
        # The UTF-8 file and the empty one are copied as they are.
        self.assertEqual(result.stdout, b"3 converted, 2 copied as they were, 1 left out\n")
        self.assertEqual(sorted(str(p.relative_to(self.folder / "mixed-utf8"))
                                for p in (self.folder / "mixed-utf8").rglob("*")),
                         ["empty.txt", "invoice", "letter", "notes", "sub", "sub/menu.pc"])
        for name in [*MIXED, "sub/menu.pc"]:
            self.assertEqual((self.folder / "mixed-utf8" / name).read_text(), MIXED_TEXT, name)
        self.assertEqual((self.folder / "mixed-utf8" / "empty.txt").read_bytes(), b"")

    def test_a_whole_folder(self):
        files = {"letter one.alt": sample(5000), "menu.alt": sample(300, seed=3), "empty.alt": b""}
        for name, data in files.items():
            (self.folder / name).write_bytes(data)
        (self.folder / "broken.alt").mkdir()
        result = self.run_shell(self.recipes["folder"])
        self.assertEqual(result.stderr, b"not translated: broken.alt\n")
        for name, data in files.items():
            self.assertEqual((self.folder / "pc" / (name[:-4] + ".pc")).read_bytes(),
                             translate("alttopc", data), name)

    def test_a_whole_tree(self):
        files = {"a.alt": sample(100), "sub folder/b.alt": sample(5000, 1),
                 "sub folder/deeper/c d.alt": sample(9000, 2)}
        for name, data in files.items():
            (self.folder / "old" / name).parent.mkdir(parents=True, exist_ok=True)
            (self.folder / "old" / name).write_bytes(data)
        (self.folder / "old" / "notes.txt").write_bytes(b"not one of them")
        result = self.run_shell(self.recipes["tree"])
        self.assertEqual(result.returncode, 0, result.stderr)
        for name, data in files.items():
            self.assertEqual((self.folder / "pc" / (name[:-4] + ".pc")).read_bytes(),
                             translate("alttopc", data), name)
        self.assertFalse((self.folder / "pc" / "notes.txt").exists())

    def test_what_the_set_lacks_is_replaced_or_left_out(self):
        # Through the module, replaced by the nearest; through the charmap
        # with -c, left out; the module without //TRANSLIT stops at it.
        today = "Le cœur “sage” – 5 € … l’été À\n"
        for name, made in [("utf-8", b"Le coeur \"sage\" - 5 EUR ... l'\xc5t\xc5 \xa1\n"),
                           ("charmap", b"Le cur sage  5   l\xc5t\xc5 \xa1\n")]:
            with self.subTest(name):
                (self.folder / "notes.utf8.txt").write_text(today)
                (self.folder / "letter.alt").write_bytes(b"")
                result = self.run_shell(self.recipes[name])
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual((self.folder / "notes.alt").read_bytes(), made)
        stopping = self.recipes["utf-8"].split("\n", 1)[1].replace("//TRANSLIT", "")
        self.assertEqual(self.run_shell(stopping).returncode, 1)
        self.assertEqual((self.folder / "notes.alt").read_bytes(), b"Le c")

    def test_a_failed_translation_keeps_the_older_file(self):
        data = sample(9000)
        (self.folder / "letter.alt").write_bytes(data)
        (self.folder / "letter.pc").write_bytes(b"older")
        (self.folder / "letter.pc.new").mkdir()
        self.assertNotEqual(self.run_shell(self.recipes["in-place"]).returncode, 0)
        self.assertEqual((self.folder / "letter.pc").read_bytes(), b"older")
        (self.folder / "letter.pc.new").rmdir()
        self.assertEqual(self.run_shell(self.recipes["in-place"]).returncode, 0)
        self.assertEqual((self.folder / "letter.pc").read_bytes(), translate("alttopc", data))


class Readme(unittest.TestCase):
    """A README for users first: what the programs are on the first screen, the
    two set-up commands in the first 60 lines, at most 180 lines (the details
    are the manual's and docs/'s), and every local link leads to a file."""

    text = (ROOT / "README.md").read_text()

    def test_the_first_screen_says_what_the_programs_are(self):
        lines = self.text.splitlines()
        self.assertLessEqual(len(lines), 180)
        self.assertTrue(lines[2].startswith("`alttopc` translates a file"), lines[2])
        heading = lines.index("## Building from source")
        commands = [i for i, line in enumerate(lines) if line.startswith("    scripts/install-deps")]
        self.assertEqual(len(commands), 2)
        self.assertTrue(heading < commands[0] < commands[1] < 60, (heading, commands))

    def test_the_first_example_runs(self):
        block = re.search(r"\n\n((?:    .*\n)+)", self.text).group(1)
        lines = [line[4:] for line in block.splitlines()]
        self.assertEqual(len(lines), 4, block)
        recipes = Recipes()
        recipes.setUp()
        self.addCleanup(recipes.doCleanups)
        letter, invoice = alternate(ALTERNATE_TEXT), sample(900, seed=4)
        (recipes.folder / "letter.alt").write_bytes(letter)
        (recipes.folder / "invoice.pc").write_bytes(invoice)
        (recipes.folder / "old" / "sub").mkdir(parents=True)
        (recipes.folder / "old" / "sub" / "letter").write_bytes(letter)
        (recipes.folder / "old" / "notes").write_bytes(ALTERNATE_TEXT.encode("cp437", "replace"))
        result = recipes.run_shell("\n".join(lines))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((recipes.folder / "letter.pc").read_bytes(), translate("alttopc", letter))
        self.assertEqual((recipes.folder / "invoice.alt").read_bytes(), translate("pctoalt", invoice))
        self.assertEqual((recipes.folder / "letter.utf8.txt").read_text(), ALTERNATE_TEXT)
        self.assertEqual((recipes.folder / "new" / "sub" / "letter").read_text(), ALTERNATE_TEXT)
        self.assertEqual((recipes.folder / "new" / "notes").read_text(),
                         ALTERNATE_TEXT.encode("cp437", "replace").decode("cp437"))

    def test_every_local_link_leads_to_a_file(self):
        for target in re.findall(r"\]\(([^)#]+)(?:#[^)]*)?\)", self.text):
            if "://" not in target:
                self.assertTrue((ROOT / target).exists(), target)


class WindowsReadmeIconv(Recipes):
    """The Windows readme's route to UTF-8 under WSL, with the charmap in the
    programs' folder, as the zip has it, and the files in another."""

    def test_utf_8_both_ways_with_the_charmap_of_the_programs_folder(self):
        readme = (ROOT / "docs" / "README-windows.txt").read_text()
        # The folder as the zip's README.txt names it, filled in by the build.
        lines = ["d=/mnt/c/@WINDOWS_FOLDER@",
                 "iconv -f $d/alternate.charmap -t UTF-8 old.alt > old.utf8.txt",
                 "iconv -cf UTF-8 -t $d/alternate.charmap new.utf8.txt > new.alt"]
        for line in lines:
            self.assertIn("    " + line + "\n", readme)
        programs = self.folder / "alttopc"
        programs.mkdir()
        shutil.copy(CHARMAP, programs / "alternate.charmap")
        files = self.folder / "files"
        files.mkdir()
        (files / "old.alt").write_bytes(alternate(ALTERNATE_TEXT))
        (files / "new.utf8.txt").write_text("Ça coûte 5 £ – 6 €\n")
        script = "cd files\n" + "\n".join(lines).replace("/mnt/c/@WINDOWS_FOLDER@", f"{programs}")
        result = self.run_shell(script)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((files / "old.utf8.txt").read_text(), ALTERNATE_TEXT)
        self.assertEqual((files / "new.alt").read_bytes(), alternate("Ça coûte 5 £  6 \n"))


class ManualPageExamples(Recipes):
    def prepare(self):
        (self.folder / "letter.alt").write_bytes(alternate(ALTERNATE_TEXT))
        (self.folder / "report.pc").write_bytes(translate("alttopc", alternate("Été 1987\n")))
        (self.folder / "notes.utf8.txt").write_text(ALTERNATE_TEXT)
        (self.folder / "report.utf8.txt").write_text("Ça coûte 5 £\n")

    def expected_files(self, example):
        """What each example makes: the files it writes, with their bytes."""
        letter = alternate(ALTERNATE_TEXT)
        report = translate("alttopc", alternate("Été 1987\n"))
        letter_pc = translate("alttopc", letter)
        report_alt = translate("pctoalt", report)
        made = {
            "alttopc letter.alt letter.pc\npctoalt": {"letter.pc": letter_pc,
                                                      "report.alt": report_alt},
            "-t UTF-8 letter.alt": {"letter.utf8.txt": ALTERNATE_TEXT.encode()},
            "notes.utf8.txt > notes.alt": {"notes.alt": letter},
            "alttopc letter.alt /dev/stdout | iconv": {
                "letter.utf8.txt": letter_pc.decode("cp437").encode()},
            "sort report.pc | pctoalt": {"report.alt": report_alt},
            'for f in *.alt': {"pc/letter.pc": letter_pc},
            'for f in *.pc': {"alt/report.alt": report_alt},
            "letter.pc.new && mv": {"letter.pc": letter_pc},
        }
        found = [files for key, files in made.items() if key in example]
        self.assertEqual(len(found), 1, f"no one expectation for the example: {example!r}")
        return found[0]

    def test_every_example_makes_what_it_says(self):
        examples = man_examples("alttopc.1")
        self.assertGreaterEqual(len(examples), 8)
        for example in examples:
            with self.subTest(example=example):
                self.setUp()
                self.prepare()
                result = self.run_shell(example)
                self.assertEqual(result.returncode, 0, result.stderr)
                for name, data in self.expected_files(example).items():
                    self.assertEqual((self.folder / name).read_bytes(), data, name)

    def test_the_charmap_examples_keep_every_character(self):
        self.prepare()
        charmap_examples = [e for e in man_examples("alttopc.1") if "alternate.charmap" in e]
        self.assertEqual(len(charmap_examples), 2)
        for example, output, expected in zip(charmap_examples,
                                              ["letter.utf8.txt", "notes.alt"],
                                              [ALTERNATE_TEXT.encode(), alternate(ALTERNATE_TEXT)]):
            self.assertEqual(self.run_shell(example).returncode, 0)
            self.assertEqual((self.folder / output).read_bytes(), expected, output)


class RoundTrips(unittest.TestCase):
    """Each document says which codes a round trip keeps; the tables decide."""

    def statements(self, text):
        text = re.sub(r"\s+", " ", text)
        found = re.findall(r"Translated by (\S+?) (?:and )?back by (\S+?),? a file keeps exactly "
                           r"the codes (.*?)[.:;]", text, re.I)
        return [(first.strip(".*`\\fB").lower()[:7], then.strip(".*`\\fBR").lower()[:7],
                 ranges_of(codes)) for first, then, codes in found]

    def test_every_document_states_what_the_tables_give(self):
        documents = {"README.md": (ROOT / "README.md").read_text(),
                     "ALTTOPC.TXT": (ROOT / "docs" / "ALTTOPC.TXT").read_text(),
                     "alttopc.1": (MAN_DIR / "alttopc.1").read_text()}
        for name, text in documents.items():
            with self.subTest(name):
                text = re.sub(r"\n\.(?:BR?|Nm) ", " ", text).replace(" (1)", "").replace(" ,", ",")
                statements = self.statements(text)
                self.assertGreaterEqual(len(statements), 1, name)
                for first, then, codes in statements:
                    self.assertEqual(sorted(codes), sorted(kept_by_round_trip(first, then)),
                                     f"{name}: {first} then {then}")


if __name__ == "__main__":
    unittest.main()
