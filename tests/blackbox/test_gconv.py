"""The alternate set by name, ALTERNATE, through the build's module for
glibc's iconv: the iconv program beside the charmap and beside glibc's own
CP437 module, and vim, git and xmllint, which know the set through iconv(3)."""

import os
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
