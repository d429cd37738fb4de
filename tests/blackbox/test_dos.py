"""The DOS programs in DOSBox: the cases every platform shares, and the
command-tail cases that only a DOS command line can show."""

import os
import tempfile
import unittest
from dataclasses import dataclass
from pathlib import Path

from cases import (FILE_FAILURE, SAME_FILE, SOURCE_CANNOT_BE_OPENED, TRANSLATED, USAGE, Case,
                   check_after, sample, shared_cases, translate, usage)
from dos_runner import DosRun

COM_DIR = Path(os.environ.get("DOS_PROGRAM_DIR",
                              Path(__file__).resolve().parents[2] / "build" / "dos"))


@dataclass
class TailCase(Case):
    tail: str = ""
    dos_version: tuple = ()


DATA = sample(5000)
TRANSLATED_DATA = translate("alttopc", DATA)
SOURCE = {"SOURCE.BIN": DATA}
# DOS opens no name of 80 characters or more, so what the cut keeps shows only
# in the unit tests; here, the rest of the word must not count as a word.
LONG_WORD = ".\\" * 35 + "SOURCE.BIN" + "X" * 20


def tail_cases():
    ok = {"DEST.BIN": TRANSLATED_DATA}
    yield TailCase("tabs between words", "alttopc", [], SOURCE, after=ok,
                   tail="\tSOURCE.BIN\tDEST.BIN")
    yield TailCase("runs of blanks and tabs", "alttopc", [], SOURCE, after=ok,
                   tail="   \t SOURCE.BIN  \t  DEST.BIN   ")
    yield TailCase("three words", "alttopc", [], SOURCE, after={**ok, "THIRD.BIN": None},
                   tail=" SOURCE.BIN DEST.BIN THIRD.BIN")
    yield TailCase("a 100-character word is one word", "alttopc", [], SOURCE,
                   output=usage("alttopc"), status=USAGE, tail=" " + LONG_WORD)
    yield TailCase("a second word after a 100-character word", "alttopc", [], SOURCE,
                   output=SOURCE_CANNOT_BE_OPENED, status=FILE_FAILURE,
                   after={"DEST.BIN": None}, tail=" " + LONG_WORD + " DEST.BIN")
    yield TailCase("a slash-first word is a file name", "alttopc", [], SOURCE,
                   output=SOURCE_CANNOT_BE_OPENED, status=FILE_FAILURE,
                   after={"DEST.BIN": None}, tail=" /X DEST.BIN")
    yield TailCase("blanks only", "pctoalt", [], output=usage("pctoalt"), status=USAGE,
                   tail="    ")
    for other in ["source.bin", ".\\SOURCE.BIN", "C:SOURCE.BIN"]:
        yield TailCase(f"same file as {other}", "alttopc", [], SOURCE, output=SAME_FILE,
                       status=FILE_FAILURE, after=SOURCE, tail=" SOURCE.BIN " + other)
    # DOS 2 cannot resolve names: they are compared as typed, in either case.
    yield TailCase("same file under DOS 2", "alttopc", [], SOURCE, output=SAME_FILE,
                   status=FILE_FAILURE, after=SOURCE, tail=" SOURCE.BIN source.bin",
                   dos_version=(2, 11))


@unittest.skipUnless(COM_DIR.joinpath("ALTTOPC.COM").exists(), "the DOS programs were not built")
class DosPrograms(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.cases = [*shared_cases(), *tail_cases()]
        cls.dos = DosRun(cls.cases, COM_DIR, cls.scratch.name)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_every_case(self):
        for case in self.cases:
            with self.subTest(case.name):
                status, output, _ = self.dos.result(case)
                self.assertEqual((status, output), (case.status, case.output))
                check_after(self, case, None, find=self.dos.find(case))

    def test_each_program_fits_in_2048_bytes(self):
        for program in ["ALTTOPC.COM", "PCTOALT.COM"]:
            self.assertLess(COM_DIR.joinpath(program).stat().st_size, 2048, program)


if __name__ == "__main__":
    unittest.main()
