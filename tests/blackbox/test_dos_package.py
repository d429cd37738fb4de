"""The package for DOS users: ALTTOPC.ZIP in the FreeDOS layout, and the
floppy image, which DOSBox mounts as A: to translate the samples from it."""

import os
import tempfile
import unittest
import zipfile
from pathlib import Path

from cases import Case
from dos_runner import DosRun
from test_dos import CONVERT, TOPC

ROOT = Path(__file__).resolve().parents[2]
DOS_DIR = Path(os.environ.get("DOS_PROGRAM_DIR", ROOT / "build" / "dos"))
EXAMPLES = ROOT / "examples"
SAMPLES = {"MENU.ALT": "menu.alt", "MENU.PC": "menu.pc", "INVOICE.PC": "invoice.pc",
           "INVOICE.ALT": "invoice.alt"}
# TOALT.BAT is TOPC.BAT with PCTOALT in it, as the manual says.
BATCHES = {"TOPC.BAT": TOPC, "CONVERT.BAT": CONVERT,
           "TOALT.BAT": TOPC.replace(b"ALTTOPC", b"PCTOALT").replace(b"Usage: TOPC", b"Usage: TOALT")}
TEXTS = ["APPINFO/ALTTOPC.LSM", "DOC/ALTTOPC/ALTTOPC.TXT", "DOC/ALTTOPC/LICENSE.TXT",
         "DOC/ALTTOPC/CHARMAP.TXT"]


def check_dos_text(test, name, text):
    """What DOS can show: ASCII, CR LF line ends, under 80 columns."""
    test.assertTrue(text.endswith(b"\r\n"), name)
    for number, line in enumerate(text[:-2].split(b"\r\n"), 1):
        test.assertNotIn(b"\n", line, f"{name}:{number}: a bare LF")
        test.assertLess(len(line), 80, f"{name}:{number}")
        test.assertTrue(line.isascii(), f"{name}:{number}")


class DosPackage(unittest.TestCase):
    def test_zip_holds_the_programs_the_manual_the_licence_and_the_samples(self):
        with zipfile.ZipFile(DOS_DIR / "ALTTOPC.ZIP") as package:
            files = {name: package.read(name) for name in package.namelist()
                     if not name.endswith("/")}
        expected = {"BIN/ALTTOPC.COM", "BIN/PCTOALT.COM", *(f"BIN/{name}" for name in BATCHES),
                    *TEXTS, *(f"DOC/ALTTOPC/{name}" for name in SAMPLES)}
        self.assertEqual(set(files), expected)
        # The batch files as the manual shows them, which the DOS tests run.
        for name, text in BATCHES.items():
            self.assertEqual(files["BIN/" + name], text, name)
        for program in ["ALTTOPC.COM", "PCTOALT.COM"]:
            self.assertEqual(files["BIN/" + program], DOS_DIR.joinpath(program).read_bytes())
        for name, sample in SAMPLES.items():
            self.assertEqual(files["DOC/ALTTOPC/" + name], EXAMPLES.joinpath(sample).read_bytes())
        for name in TEXTS:
            check_dos_text(self, name, files[name])
        lsm = files["APPINFO/ALTTOPC.LSM"].decode("ascii").split("\r\n")
        self.assertEqual((lsm[0], lsm[-2]), ("Begin3", "End"))
        fields = {line.split(":")[0] for line in lsm if ":" in line and not line.startswith(" ")}
        for field in ["Title", "Version", "Entered-date", "Description", "Keywords", "Author",
                      "Copying-policy"]:
            self.assertIn(field, fields)
        self.assertNotRegex(files["DOC/ALTTOPC/ALTTOPC.TXT"], rb"@[A-Za-z_]+@",
                            "every @name@ is filled in")

    def test_samples_translate_from_the_floppy(self):
        cases = [Case("menu from A:", "alttopc", []), Case("invoice from A:", "pctoalt", [])]
        cases[0].command = "A:\\ALTTOPC.COM A:\\MENU.ALT MENU.PC"
        cases[1].command = "A:\\PCTOALT.COM A:\\INVOICE.PC INVOICE.ALT"
        with tempfile.TemporaryDirectory() as scratch:
            dos = DosRun(cases, [], scratch, floppy=DOS_DIR / "ALTTOPC.IMA")
            for case, name in zip(cases, ["MENU.PC", "INVOICE.ALT"]):
                with self.subTest(case.name):
                    self.assertEqual(dos.result(case), (0, b""))
                    self.assertEqual(dos.find(case)(name).read_bytes(),
                                     EXAMPLES.joinpath(SAMPLES[name]).read_bytes())

    def test_the_manual_s_install_from_the_floppy(self):
        lines = ["MD C:\\ALTTOPC", "COPY A:\\ALTTOPC.COM C:\\ALTTOPC", "COPY A:\\PCTOALT.COM C:\\ALTTOPC",
                 "COPY A:\\*.BAT C:\\ALTTOPC"]
        manual = ROOT.joinpath("docs", "ALTTOPC.TXT").read_text()
        self.assertIn("".join(f"  {line}\n" for line in lines), manual)
        self.assertIn("(PATH C:\\DOS;C:\\ALTTOPC)", " ".join(manual.split()))
        # Then each program, and each batch file from the folder on the PATH:
        # TOPC.BAT refuses a destination that exists.
        batch = "\r\n".join([*lines, "PATH C:\\ALTTOPC;Z:\\", "ALTTOPC A:\\MENU.ALT MENU.PC",
                             "CALL TOPC A:\\MENU.ALT MENU2.PC", "CALL TOALT A:\\INVOICE.PC INVOICE.ALT",
                             "CALL TOPC A:\\MENU.ALT OLD.PC", ""])
        case = Case("installed from A:", "alttopc", [],
                    {"INSTALL.BAT": batch.encode("ascii"), "OLD.PC": b"old\r\n"})
        case.command = "CALL INSTALL.BAT"
        with tempfile.TemporaryDirectory() as scratch:
            dos = DosRun([case], [], scratch, floppy=DOS_DIR / "ALTTOPC.IMA")
            self.assertEqual(dos.result(case), (0, b""))
            for name, sample in [("MENU.PC", "menu.pc"), ("MENU2.PC", "menu.pc"),
                                 ("INVOICE.ALT", "invoice.alt")]:
                self.assertEqual(dos.find(case)(name).read_bytes(),
                                 EXAMPLES.joinpath(sample).read_bytes(), name)
            self.assertEqual(dos.find(case)("OLD.PC").read_bytes(), b"old\r\n")
            self.assertEqual(Path(scratch, "drive", "ALTTOPC", "ALTTOPC.COM").read_bytes(),
                             DOS_DIR.joinpath("ALTTOPC.COM").read_bytes())


if __name__ == "__main__":
    unittest.main()
