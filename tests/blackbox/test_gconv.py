"""The alternate set by name, ALTERNATE, through the build's module for
glibc's iconv: the iconv program beside the charmap and beside glibc's own
CP437 module, and vim, git and xmllint, which know the set through iconv(3)."""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

BUILD = Path(__file__).resolve().parents[2] / "build"
GCONV = Path(os.environ.get("GCONV_DIR", BUILD / "gconv"))
CHARMAP = Path(os.environ.get("CHARMAP", BUILD / "alternate.charmap"))

# Today's text: what the set holds, what it holds in another form, and a
# character that no table has.
TODAY = "Le cœur “sage” – 5 € … l’été À\n"
TODAY_ALTERNATE = b"Le coeur \"sage\" - 5 EUR ... l'\xc5t\xc5 \xa1\n"
LACKING = "a’b字c€ é\n"


def environment():
    return dict(os.environ, GCONV_PATH=str(GCONV), LC_ALL="C.UTF-8")


def iconv(data, *arguments):
    return subprocess.run(["iconv", *arguments], input=data, capture_output=True,
                          env=environment(), timeout=60)


class Iconv(unittest.TestCase):
    def setUp(self):
        self.assertTrue((GCONV / "ALTERNATE.so").is_file(), f"not built: {GCONV}/ALTERNATE.so")

    def test_the_set_is_listed_by_name(self):
        listing = iconv(b"", "-l").stdout.decode()
        self.assertIn("ALTERNATE//", listing.replace(",", " ").split())

    def test_every_code_both_ways_as_the_charmap_has_it(self):
        codes = bytes(range(256))
        by_module = iconv(codes, "-f", "ALTERNATE", "-t", "UTF-8")
        by_charmap = iconv(codes, "-f", str(CHARMAP), "-t", "UTF-8")
        self.assertEqual((by_module.returncode, by_charmap.returncode), (0, 0))
        self.assertEqual(by_module.stdout, by_charmap.stdout)
        back = iconv(by_charmap.stdout, "-f", "UTF-8", "-t", "ALTERNATE")
        self.assertEqual((back.returncode, back.stdout), (0, codes))

    def test_today_s_text_with_translit(self):
        made = iconv(TODAY.encode(), "-f", "UTF-8", "-t", "ALTERNATE//TRANSLIT")
        self.assertEqual((made.returncode, made.stdout), (0, TODAY_ALTERNATE))
        self.assertEqual(iconv(made.stdout, "-f", "ALTERNATE", "-t", "UTF-8").stdout.decode(),
                         "Le coeur \"sage\" - 5 EUR ... l'été À\n")

    def test_what_the_set_lacks_is_handled_as_glibc_s_own_sets_do(self):
        # Each way of asking, beside glibc's CP437 module on the same text:
        # the same status, and the same bytes but where the two sets differ.
        # (glibc writes ? for what its locale cannot transliterate, the
        # module the full stop.)
        cases = [
            (["-t", "{}"], b"a"),
            (["-t", "{}//IGNORE"], None),
            (["-c", "-t", "{}"], None),
            (["-t", "{}//TRANSLIT"], b"a'b.cEUR \xc5\n"),
            (["-t", "{}//TRANSLIT//IGNORE"], b"a'b.cEUR \xc5\n"),
        ]
        for arguments, expected in cases:
            with self.subTest(arguments=arguments):
                ours = iconv(LACKING.encode(), "-f", "UTF-8",
                             *[a.format("ALTERNATE") for a in arguments])
                theirs = iconv(LACKING.encode(), "-f", "UTF-8",
                               *[a.format("CP437") for a in arguments])
                self.assertEqual(ours.returncode, theirs.returncode, ours.stderr)
                if expected is not None:
                    self.assertEqual(ours.stdout, expected)
                else:
                    # Dropped: what the set lacks, here the same characters
                    # as CP437 lacks, but for é, which each writes as its own.
                    self.assertEqual(ours.stdout, b"abc \xc5\n")
                    self.assertEqual(theirs.stdout, b"abc \x82\n")
        refused = iconv(LACKING.encode(), "-f", "UTF-8", "-t", "ALTERNATE")
        self.assertIn(b"position 1", refused.stderr)

    def test_a_value_beyond_unicode_is_refused_even_with_translit(self):
        # glibc's decoder of UTF-8 lets F4 90 80 80 (U+110000) through; it is
        # no character, and the page refuses it as not UTF-8 too.
        beyond = b"a\xf4\x90\x80\x80b"
        for target in ["ALTERNATE", "ALTERNATE//TRANSLIT"]:
            with self.subTest(target=target):
                made = iconv(beyond, "-f", "UTF-8", "-t", target)
                self.assertEqual((made.returncode, made.stdout), (1, b"a"))
                self.assertIn(b"illegal input sequence at position 1", made.stderr)
        self.assertEqual(iconv(beyond, "-c", "-f", "UTF-8", "-t", "ALTERNATE").stdout, b"ab")


    def test_into_and_out_of_every_set_that_iconv_lists(self):
        script = Path(__file__).resolve().parents[1] / "gconv_every_target.sh"
        made = subprocess.run(["sh", str(script)], capture_output=True, text=True,
                              env=environment(), timeout=600)
        self.assertEqual(made.returncode, 0, made.stdout[-3000:] + made.stderr)


class Programs(unittest.TestCase):
    """Programs that use iconv(3) know the set by name."""

    def setUp(self):
        self.assertTrue((GCONV / "ALTERNATE.so").is_file(), f"not built: {GCONV}/ALTERNATE.so")
        self.folder = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.folder)

    def run_in_folder(self, *command):
        return subprocess.run(command, cwd=self.folder, capture_output=True, env=environment(),
                              timeout=120, check=True)

    def test_vim_reads_and_writes_the_set(self):
        (self.folder / "old.alt").write_bytes(b"\xa1 bient\xc2t, \xd2ystein \xf6 \xbd 4\n")
        self.run_in_folder("vim", "-u", "NONE", "-i", "NONE", "-es", "-c", "set nomore",
                           "-c", "e ++enc=alternate old.alt", "-c", "w ++enc=utf-8 new.txt",
                           "-c", "e ++enc=utf-8 new.txt", "-c", "w ++enc=alternate again.alt",
                           "-c", "q")
        self.assertEqual((self.folder / "new.txt").read_text(), "À bientôt, Øystein — § 4\n")
        self.assertEqual((self.folder / "again.alt").read_bytes(),
                         (self.folder / "old.alt").read_bytes())

    def test_vim_as_the_readme_types_it(self):
        # Each of the README's vim lines, run as it shows them, headless (-es:
        # the commands that follow them stand for what a user does next), on a
        # file in the set; a character the set lacks added, then saved.
        readme = (Path(__file__).resolve().parents[2] / "README.md").read_text()
        text = " ".join(readme.split())
        shown = {"open": re.findall(r"`(vim -c '[^`]*' letter\.alt)`", text),
                 "write": re.findall(r"`(:w \+\+enc=alternate//TRANSLIT)`", text),
                 "vimrc": [line.strip() for block in re.findall(
                     r"<!-- vim: vimrc -->\n\n?((?: {6}.*\n)+)", readme) for line in block.splitlines()]}
        self.assertTrue(all(len(lines) == (3 if name == "vimrc" else 1)
                            for name, lines in shown.items()), shown)
        old = b"d\xc5j\xc1 caf\xc5\n"
        headless = ["vim", "-N", "-i", "NONE", "-n", "-es"]

        def vim(*arguments, vimrc="NONE"):
            return subprocess.run([*headless, "-u", vimrc, *arguments], cwd=self.folder,
                                  capture_output=True, env=environment(), timeout=120)

        opened = shlex.split(shown["open"][0])
        self.assertEqual(opened[0], "vim")
        (self.folder / "letter.alt").write_bytes(old)
        seen = vim(*opened[1:], "-c", "w ++enc=utf-8 seen.txt", "-c", "q")
        self.assertEqual(seen.returncode, 0, seen.stderr)
        self.assertEqual((self.folder / "seen.txt").read_text(), "déjê café\n")
        # A plain :w of a character that the set lacks fails and keeps the file.
        refused = vim(*opened[1:], "-c", "normal! A €", "-c", "w", "-c", "q!")
        self.assertNotEqual(refused.returncode, 0)
        self.assertEqual((self.folder / "letter.alt").read_bytes(), old)
        written = vim(*opened[1:], "-c", "normal! A € déjà", "-c", shown["write"][0][1:],
                      "-c", "q")
        self.assertEqual(written.returncode, 0, written.stderr)
        self.assertEqual((self.folder / "letter.alt").read_bytes(),
                         old[:-1] + b" EUR d\xc5j\xc8\n")
        # Through ~/.vimrc, with a plain vim letter.alt and a plain :wq.
        (self.folder / "letter.alt").write_bytes(old)
        (self.folder / "today.utf8.txt").write_text("déjà\n")
        vimrc = self.folder / ".vimrc"
        vimrc.write_text("\n".join(shown["vimrc"]) + "\n")
        edited = vim("letter.alt", "-c", "normal! A déjà", "-c", "wq", vimrc=str(vimrc))
        self.assertEqual(edited.returncode, 0, edited.stderr)
        self.assertEqual((self.folder / "letter.alt").read_bytes(), old[:-1] + b" d\xc5j\xc8\n")
        # A new file is written in the set.
        made = vim("new.alt", "-c", "normal! idéjà €", "-c", "w ++enc=alternate//TRANSLIT",
                   "-c", "q", vimrc=str(vimrc))
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual((self.folder / "new.alt").read_bytes(), b"d\xc5j\xc8 EUR\n")
        made = vim("other.alt", "-c", "normal! idéjà", "-c", "wq", vimrc=str(vimrc))
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual((self.folder / "other.alt").read_bytes(), b"d\xc5j\xc8\n")
        # Other files are read as they were.
        other = vim("today.utf8.txt", "-c", "normal! A é", "-c", "wq", vimrc=str(vimrc))
        self.assertEqual(other.returncode, 0, other.stderr)
        self.assertEqual((self.folder / "today.utf8.txt").read_text(), "déjà é\n")

    def test_xmllint_reads_a_document_in_the_set(self):
        (self.folder / "old.xml").write_bytes(
            b'<?xml version="1.0" encoding="ALTERNATE"?>\n<p>\xa1 bient\xc2t \xf6 \xbd 4</p>\n')
        made = self.run_in_folder("xmllint", "--encode", "UTF-8", "old.xml").stdout.decode()
        self.assertIn("<p>À bientôt — § 4</p>", made)

    def test_git_keeps_utf_8_and_checks_out_the_set(self):
        old = b"\xa1 bient\xc2t, \xd2ystein \xf6 \xbd 4\n"
        git = ["git", "-c", "user.name=t", "-c", "user.email=t@example.org"]
        self.run_in_folder(*git, "init", "-q")
        (self.folder / ".gitattributes").write_text("*.alt working-tree-encoding=ALTERNATE\n")
        (self.folder / "old.alt").write_bytes(old)
        self.run_in_folder(*git, "add", ".gitattributes", "old.alt")
        self.run_in_folder(*git, "commit", "-qm", "old file")
        kept = self.run_in_folder(*git, "cat-file", "-p", "HEAD:old.alt").stdout
        self.assertEqual(kept.decode(), "À bientôt, Øystein — § 4\n")
        (self.folder / "old.alt").unlink()
        self.run_in_folder(*git, "checkout", "--", "old.alt")
        self.assertEqual((self.folder / "old.alt").read_bytes(), old)


if __name__ == "__main__":
    unittest.main()
