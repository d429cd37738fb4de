"""The DOS programs in an emulator: the cases every platform shares, and the
command-tail, same-file and device cases that only DOS shows.

DOS_EMULATOR picks the emulator ("dosbox", Debian's DOSBox 0.74, or
"dosbox-x", DOSBox-X on an emulated 8086), DOS_VERSION what DOS reports
("2.11"; DOSBox 0.74 only); the build's tests run each way, and
test_dos_kernels.py runs the same cases on Microsoft's own kernels.

What each one sees that the others do not: DOSBox 0.74 keeps registers
across a call that real DOS changes, and opens no name of 80 characters,
and its NUL reads zeros for ever; DOSBox-X's 8086 takes no instruction of
a later CPU, and shows the registers that a call changes as DOS does; under
DOS 2 (VER SET, or MS-DOS 2.00) the program makes the full names itself,
so only there are '/', '..' and the hook of function 47h seen; only
MS-DOS 2.00 starts a program's stack 257 bytes below the top of its memory,
and damages a full disk's allocation table, and only MS-DOS 4.00 refuses to
make the full name of a path that goes up from the root.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
from dataclasses import dataclass
from pathlib import Path

from cases import (DIRECTORY, FILE_FAILURE, OLD, SAME_FILE, SOURCE_CANNOT_BE_OPENED, TRANSLATED,
                   USAGE, WRITE_ERROR, Case,
                   check_after, sample, shared_cases, translate, usage)
from dos_runner import DosRun

BUILD = Path(__file__).resolve().parents[2] / "build"
COM_DIR = Path(os.environ.get("DOS_PROGRAM_DIR", BUILD / "dos"))
FIXTURE_DIR = Path(os.environ.get("DOS_FIXTURE_DIR", BUILD / "tests" / "dos"))
EMULATOR = os.environ.get("DOS_EMULATOR", "dosbox")
DOS_VERSION = tuple(int(part) for part in os.environ["DOS_VERSION"].split(".")) \
    if os.environ.get("DOS_VERSION") else None
PROGRAMS = [COM_DIR / "ALTTOPC.COM", COM_DIR / "PCTOALT.COM"]
FIXTURES = [FIXTURE_DIR / "TAIL127.COM", FIXTURE_DIR / "CPUTYPE.COM", FIXTURE_DIR / "LOWMEM.COM",
            FIXTURE_DIR / "HOOK47.COM", FIXTURE_DIR / "MEMEDGE.COM", FIXTURE_DIR / "MEMSIZE.COM"]


@dataclass
class TailCase(Case):
    tail: str = ""       # typed after the program's name; {folder} is the case's folder
    command: str = ""    # the whole command line, for a program that starts the case's


NOT_ENOUGH_MEMORY = b"Not enough memory\r\n"
INCORRECT_DOS_VERSION = b"Incorrect DOS version\r\n"
DATA = sample(5000)
TRANSLATED_DATA = translate("alttopc", DATA)
SOURCE = {"SOURCE.BIN": DATA}
# A word is cut to its first 80 characters: here the source's name, which a
# cut one character shorter or longer would spoil. DOSBox-X opens a name of
# 80 characters; DOSBox 0.74 opens none longer than 79, so there the cut is
# not seen, only that the rest of the word is not taken as a word of its own.
WHOLE_WORD = ".\\" * 34 + "SOURCE.BIN"
LONG_WORD = ".\\" * 35 + "SOURCE.BIN" + "\\X" * 10
OPENS_80_CHARACTERS = EMULATOR == "dosbox-x"


def tail_cases(opens_80_characters=OPENS_80_CHARACTERS):
    ok = {"DEST.BIN": TRANSLATED_DATA}
    yield TailCase("tabs between words", "alttopc", [], SOURCE, after=ok,
                   tail="\tSOURCE.BIN\tDEST.BIN")
    yield TailCase("leading runs of blanks and tabs", "alttopc", [], SOURCE, after=ok,
                   tail="   \t SOURCE.BIN  \t  DEST.BIN   ")
    yield TailCase("three words", "alttopc", [], SOURCE, after={**ok, "THIRD.BIN": None},
                   tail=" SOURCE.BIN DEST.BIN THIRD.BIN")
    yield TailCase(f"a {len(WHOLE_WORD)}-character word stays whole", "alttopc", [], SOURCE,
                   after=ok, tail=f" {WHOLE_WORD} DEST.BIN")
    yield TailCase("a 100-character word is one word", "alttopc", [], SOURCE,
                   output=usage("alttopc"), status=USAGE, tail=" " + LONG_WORD)
    if opens_80_characters:
        yield TailCase("a 100-character word is cut to 80", "alttopc", [], SOURCE, after=ok,
                       tail=" " + LONG_WORD + " DEST.BIN")
    else:
        yield TailCase("a second word after a 100-character word", "alttopc", [], SOURCE,
                       output=SOURCE_CANNOT_BE_OPENED, status=FILE_FAILURE,
                       after={"DEST.BIN": None}, tail=" " + LONG_WORD + " DEST.BIN")
    yield TailCase("a slash-first word is a file name", "alttopc", [], SOURCE,
                   output=SOURCE_CANNOT_BE_OPENED, status=FILE_FAILURE,
                   after={"DEST.BIN": None}, tail=" /X DEST.BIN")
    yield TailCase("blanks only", "pctoalt", [], output=usage("pctoalt"), status=USAGE,
                   tail="    ")
    yield TailCase("a tail of 127 characters keeps its last", "alttopc", [], SOURCE,
                   after={**ok, "DEST.BI": None}, command="C:\\TAIL127.COM")


def same_file_cases():
    """Every DOS version, DOS 2 among them, sees another spelling of the source."""
    for other in ["source.bin", ".\\SOURCE.BIN", "./source.bin", "C:SOURCE.BIN",
                  "c:\\{folder}\\source.bin", "..\\{folder}\\SOURCE.BIN",
                  "C:\\{folder}\\..\\{folder}\\.\\SOURCE.BIN",
                  "C:\\..\\{folder}\\SOURCE.BIN",  # '..' stays at the root
                  "/{folder}/SOURCE.BIN", "C:/{folder}/source.bin"]:
        yield TailCase(f"same file as {other}", "alttopc", [], SOURCE, output=SAME_FILE,
                       status=FILE_FAILURE, after=SOURCE, tail=" SOURCE.BIN " + other)
    # Both names are SOURCEFI.BIN once cut to 8.3.
    yield TailCase("same file after the cut to 8.3", "alttopc", [], {"SOURCEFI.BIN": DATA},
                   output=SAME_FILE, status=FILE_FAILURE, after={"SOURCEFI.BIN": DATA},
                   tail=" SOURCEFILE.BIN SOURCEFIX.BIN")
    # '..' that goes up from two levels below the root, and past a part cut to 8.3.
    deep = {"SUB/SOURCE.BIN": DATA, "SUB/X/KEEP.TXT": b""}
    for other in ["SUB\\X\\..\\SOURCE.BIN", "SUB\\X\\Y\\..\\..\\SOURCE.BIN",
                  "SUB\\LONGFOLDER1\\..\\SOURCE.BIN", ".\\SUB\\X\\..\\.\\SOURCE.BIN"]:
        yield TailCase(f"same file as {other}", "alttopc", [], deep, output=SAME_FILE,
                       status=FILE_FAILURE, after=deep, tail=" SUB\\SOURCE.BIN " + other)
    yield TailCase("another file: SUB\\X\\..\\..\\SOURCE.BIN", "alttopc", [],
                   {**deep, "SOURCE.BIN": OLD}, tail=" SUB\\SOURCE.BIN SUB\\X\\..\\..\\SOURCE.BIN",
                   after={"SUB/SOURCE.BIN": DATA, "SOURCE.BIN": TRANSLATED_DATA})
    two = {"SOURCE.BIN": DATA, "SUB/SOURCE.BIN": OLD}
    for tail, destination, source in [(" SOURCE.BIN SUB\\SOURCE.BIN", "SUB/SOURCE.BIN", DATA),
                                      (" SUB\\SOURCE.BIN SUB\\..\\SOURCE.BIN", "SOURCE.BIN", OLD),
                                      (" SOURCE.BIN SOURCE.BI", "SOURCE.BI", DATA)]:
        yield TailCase(f"another file:{tail}", "alttopc", [], two, tail=tail,
                       after={destination: translate("alttopc", source)})


def hooked_cases():
    """Under a resident hook of function 47h that hands back the caller's own
    carry, as MS-DOS 2.00's DOSBIOS does: a name that begins with '.' comes to
    the call with the carry set by a comparison. Only where the program makes
    the full names itself (DOS 2) does it ask 47h."""
    for other in [".\\SAME.BIN", "..\\{folder}\\SAME.BIN", "SAME.BIN"]:
        yield TailCase(f"same file as {other} under a hook of 47h", "alttopc", [],
                       {"SAME.BIN": DATA}, output=SAME_FILE, status=FILE_FAILURE,
                       after={"SAME.BIN": DATA}, command="C:\\HOOK47.COM SAME.BIN " + other)
    yield TailCase("another file under a hook of 47h", "alttopc", [], {"SAME.BIN": DATA},
                   after={"SAME.BIN": DATA, "DEST.BIN": TRANSLATED_DATA},
                   command="C:\\HOOK47.COM .\\SAME.BIN .\\DEST.BIN")


def device_cases(nul_ends=EMULATOR != "dosbox"):
    """A device is never refused as the same file."""
    yield TailCase("NUL as destination", "pctoalt", [], SOURCE, after=SOURCE,
                   tail=" SOURCE.BIN NUL")
    # DOSBox 0.74's NUL gives zeros for ever where DOS gives the end of the
    # file, so a read of it is left to the others. CON needs a keyboard.
    if nul_ends:
        yield TailCase("NUL as source and destination", "alttopc", [], tail=" NUL NUL")
        yield TailCase("NUL as source", "alttopc", [], tail=" NUL DEST.BIN",
                       after={"DEST.BIN": b""})


def memory_need(stack_below_top):
    """The paragraphs that ALTTOPC.COM needs, its prefix included: up to the
    end of its buffers and stack (memory_end in its map), with the stack
    pointer that DOS starts a .COM program with, `stack_below_top` bytes
    below the top of its memory, at that end or above."""
    symbols = COM_DIR.joinpath("ALTTOPC.MAP").read_text()
    memory_end = int(re.search(r"\s([0-9A-F]+)\s+memory_end$", symbols, re.M).group(1), 16)
    return (memory_end + stack_below_top + 15) // 16


def memory_cases(stack_below_top=2):
    """Started by a program that leaves it too little memory for its buffers,
    the program says so and touches nothing; with exactly what it needs, it
    translates."""
    yield TailCase("too little memory", "alttopc", [], SOURCE, command="C:\\LOWMEM.COM",
                   output=NOT_ENOUGH_MEMORY, status=FILE_FAILURE,
                   after={**SOURCE, "DEST.BIN": None})
    need = memory_need(stack_below_top)
    yield TailCase(f"exactly the memory needed, {need} paragraphs", "alttopc", [], SOURCE,
                   command=f"C:\\MEMEDGE.COM {need}",
                   after={**SOURCE, "DEST.BIN": TRANSLATED_DATA})
    yield TailCase("a paragraph less than needed", "alttopc", [], SOURCE,
                   command=f"C:\\MEMEDGE.COM {need - 1}", output=NOT_ENOUGH_MEMORY,
                   status=FILE_FAILURE, after={**SOURCE, "DEST.BIN": None})


MANUAL = Path(__file__).resolve().parents[2] / "docs" / "ALTTOPC.TXT"


def manual_batch(*lines):
    """A batch file of the DOS manual's lines, as the manual shows them."""
    text = MANUAL.read_text()
    shown = "".join(f"  {line}\n" for line in lines)
    assert shown in text, f"the DOS manual does not show: {lines}"
    return "".join(f"{line}\r\n" for line in lines).encode("ascii")


TOPC = manual_batch("@ECHO OFF", 'IF "%2"=="" GOTO USAGE', "ALTTOPC %2 NUL > NUL",
                    "IF NOT ERRORLEVEL 1 GOTO EXISTS", "ALTTOPC %1 %2",
                    "IF ERRORLEVEL 1 GOTO FAILED", "GOTO END", ":USAGE",
                    "ECHO Usage: TOPC source destination", "GOTO END", ":EXISTS",
                    "ECHO %2 exists: %1 was not translated", "GOTO END", ":FAILED",
                    "ECHO %1 was not translated", "ALTTOPC %2 NUL > NUL",
                    "IF NOT ERRORLEVEL 1 DEL %2", ":END")
CONVERT_LINES = ["@ECHO OFF", "MD PC", "CD OLD", "FOR %%F IN (*.TXT) DO CALL TOPC %%F ..\\PC\\%%F",
                 "CD .."]
CONVERT = manual_batch(*CONVERT_LINES)
# Under DOS before 3.3, the two lines that the manual gives in their place.
DOS2_LINES = ["ECHO OFF", "FOR %%F IN (*.TXT) DO COMMAND /C TOPC %%F ..\\PC\\%%F"]
manual_batch(*DOS2_LINES)
CONVERT_DOS2 = manual_batch(DOS2_LINES[0]) + manual_batch(*CONVERT_LINES[1:3]) + \
    manual_batch(DOS2_LINES[1]) + manual_batch(CONVERT_LINES[4])
assert manual_batch("MD PC", "TOPC OLD\\LETTER.TXT PC\\LETTER.TXT")
# The folder on the user's PATH, which holds the programs and TOPC.BAT: the
# root of the drive, C: in the emulators and A: on a booted DOS.
WITH_PATH = b"PATH \\\r\n"
# Files that lie beside the programs, on the PATH.
BESIDE_THE_PROGRAMS = {"TOPC.BAT": TOPC}


def manual_cases(has_for=False, before_3_3=False):
    """The DOS manual's batch files, run as it shows them: TOPC.BAT one file at
    a time, and CONVERT.BAT over a folder with FOR, where FOR gives the names
    as DOS does (not DOSBox 0.74, which has no FOR, nor DOSBox-X, whose FOR
    gives whole paths). In each, one file that cannot be translated among
    good ones. What a batch file echoes does not follow the redirection of
    the batch that calls it."""
    call = "COMMAND /C" if before_3_3 else "CALL"
    # Under DOS 2 the batch runs in a COMMAND of its own, which echoes its
    # lines into the redirection and ends with 0: only the files tell.
    shell = {"status": None, "output": None} if before_3_3 else {}
    other = sample(7000, seed=9)
    one_at_a_time = "".join(f"{call} TOPC OLD\\{name}.TXT PC\\{name}.TXT\r\n"
                            for name in ["A", "C", "B"]).encode()
    # A is translated; C is refused, since PC\C.TXT exists; B, missing, fails.
    yield TailCase("the manual's TOPC.BAT, one file at a time", "alttopc", [],
                   {"RUN.BAT": WITH_PATH + one_at_a_time, "OLD/A.TXT": DATA,
                    "OLD/C.TXT": other, "PC/C.TXT": OLD},
                   command=f"{call} RUN.BAT", **{"status": FILE_FAILURE, **shell},
                   after={"OLD/A.TXT": DATA, "PC/A.TXT": TRANSLATED_DATA, "PC/B.TXT": None,
                          "PC/C.TXT": OLD, "OLD/C.TXT": other})
    # D.TXT cannot be made: PC\D.TXT is a folder.
    old = {"OLD/A.TXT": DATA, "OLD/B.TXT": other, "OLD/D.TXT": DATA}
    done = {"PC/A.TXT": TRANSLATED_DATA, "PC/B.TXT": translate("alttopc", other)} if has_for \
        else {"PC/A.TXT": None, "PC/B.TXT": None}
    yield TailCase("the manual's CONVERT.BAT", "alttopc", [],
                   {"CONVERT.BAT": CONVERT_DOS2 if before_3_3 else CONVERT,
                    "RUN.BAT": WITH_PATH + f"{call} CONVERT.BAT\r\n".encode(), **old,
                    "PC/D.TXT": DIRECTORY},
                   command=f"{call} RUN.BAT", **{"status": None, **shell},
                   after={**old, **done})


def cpu_case(is_8086=EMULATOR == "dosbox-x"):
    """The emulator's CPU is what it claims: 0 for an 8086, 1 for anything later."""
    return TailCase(f"the CPU is {'an 8086' if is_8086 else 'later than an 8086'}", "alttopc",
                    [], command="C:\\CPUTYPE.COM", status=0 if is_8086 else 1)


class EveryCase:
    """Runs the cases that `all_cases` gives through `run_all` once for the
    class, with the programs and `fixtures`, and checks each."""

    fixtures = FIXTURES

    @classmethod
    def setUpClass(cls):
        missing = [str(path) for path in PROGRAMS + cls.fixtures if not path.is_file()]
        if missing:
            raise AssertionError(f"not built: {', '.join(missing)}")
        cls.scratch = tempfile.TemporaryDirectory()
        cls.cases = cls.all_cases()
        beside = []
        for name, text in BESIDE_THE_PROGRAMS.items():
            beside.append(Path(cls.scratch.name, name))
            beside[-1].write_bytes(text)
        cls.dos = cls.run_all(cls.cases, PROGRAMS + cls.fixtures + beside, cls.scratch.name)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_every_case(self):
        for case in self.cases:
            with self.subTest(case.name):
                status, output = self.dos.result(case)
                # A batch file's status and output are the shell's, not the
                # programs', where the case says so.
                if case.status is None:
                    status = None
                if case.output is None:
                    output = None
                self.assertEqual((status, output), (case.status, case.output))
                check_after(self, case, None, find=self.dos.find(case))


class DosPrograms(EveryCase, unittest.TestCase):
    @staticmethod
    def all_cases():
        return [*shared_cases(host=False), *tail_cases(), *same_file_cases(), *hooked_cases(),
                *device_cases(), *memory_cases(), *manual_cases(), cpu_case()]

    @staticmethod
    def run_all(cases, programs, scratch):
        return DosRun(cases, programs, scratch, EMULATOR, DOS_VERSION)


def nearly_full_floppy(path, source, free=10 * 1024):
    """A 1.44 MB floppy image that holds the source and a file that leaves
    about `free` bytes."""
    subprocess.run(["mformat", "-C", "-f", "1440", "-i", str(path), "::"], check=True,
                   capture_output=True, timeout=60)
    subprocess.run(["mcopy", "-i", str(path), str(source), "::SOURCE.BIN"], check=True,
                   capture_output=True, timeout=60)
    listing = subprocess.run(["mdir", "-i", str(path), "::"], check=True, capture_output=True,
                             text=True, timeout=60).stdout
    left = int(re.search(r"([\d ]+) bytes free", listing).group(1).replace(" ", ""))
    filler = Path(path).with_suffix(".fill")
    filler.write_bytes(b"\0" * (left - free))
    subprocess.run(["mcopy", "-i", str(path), str(filler), "::FILLER.BIN"], check=True,
                   capture_output=True, timeout=60)


class Limits(unittest.TestCase):
    """DOSBox 0.74 only: the DOSBox-X runner mounts no floppy and sets no
    version."""

    def test_a_full_disk_is_a_write_error(self):
        data = sample(40000)
        case = TailCase("full floppy", "alttopc", [], command="C:\\ALTTOPC.COM A:\\SOURCE.BIN A:\\DEST.BIN")
        with tempfile.TemporaryDirectory() as scratch:
            source, image = Path(scratch, "source.bin"), Path(scratch, "full.ima")
            source.write_bytes(data)
            nearly_full_floppy(image, source)
            dos = DosRun([case], PROGRAMS, scratch, EMULATOR, DOS_VERSION, floppy=image)
            self.assertEqual(dos.result(case), (FILE_FAILURE, WRITE_ERROR))
            kept = subprocess.run(["mtype", "-i", str(image), "::SOURCE.BIN"], check=True,
                                  capture_output=True, timeout=60).stdout
            self.assertEqual(kept, data)

    def test_the_manuals_batch_deletes_a_destination_cut_short(self):
        data = sample(40000)
        case = TailCase("TOPC.BAT onto a full floppy", "alttopc", [],
                        {"RUN.BAT": WITH_PATH + b"CALL TOPC A:\\SOURCE.BIN A:\\DEST.BIN\r\n"},
                        command="CALL RUN.BAT")
        with tempfile.TemporaryDirectory() as scratch:
            source, image = Path(scratch, "source.bin"), Path(scratch, "full.ima")
            source.write_bytes(data)
            nearly_full_floppy(image, source)
            batch = Path(scratch, "TOPC.BAT")
            batch.write_bytes(TOPC)
            dos = DosRun([case], PROGRAMS + [batch], scratch, EMULATOR, DOS_VERSION, floppy=image)
            dos.result(case)  # the batch ran; its status is the shell's
            listing = subprocess.run(["mdir", "-i", str(image), "::"], check=True,
                                     capture_output=True, text=True, timeout=60).stdout
            self.assertNotIn("DEST", listing)
            kept = subprocess.run(["mtype", "-i", str(image), "::SOURCE.BIN"], check=True,
                                  capture_output=True, timeout=60).stdout
            self.assertEqual(kept, data)

    def test_the_manuals_dosbox_lines_as_typed(self):
        # The manual's MOUNT, C: and PATH lines in DOSBox's autoexec, the
        # programs and TOPC.BAT in the folder of the PATH, then its one file.
        mount = manual_batch("MOUNT C ~/dos", "C:", "PATH C:\\ALTTOPC;Z:\\").decode()
        one_file = manual_batch("MD PC", "TOPC OLD\\LETTER.TXT PC\\LETTER.TXT").decode()
        with tempfile.TemporaryDirectory() as home:
            dos = Path(home, "dos")
            (dos / "ALTTOPC").mkdir(parents=True)
            (dos / "OLD").mkdir()
            for program in PROGRAMS:
                shutil.copy(program, dos / "ALTTOPC")
            (dos / "ALTTOPC" / "TOPC.BAT").write_bytes(TOPC)
            (dos / "OLD" / "LETTER.TXT").write_bytes(DATA)
            config = Path(home, "dosbox.conf")
            # The autoexec is itself a batch file: there a batch file runs
            # through CALL, where at the prompt its name is typed alone.
            make, translate_one = one_file.splitlines()
            config.write_text("[sdl]\noutput=surface\n[mixer]\nnosound=true\n[autoexec]\n" +
                              mount.replace("\r\n", "\n") + f"{make}\nCALL {translate_one}\nEXIT\n")
            environment = dict(os.environ, HOME=home, SDL_VIDEODRIVER="dummy",
                               SDL_AUDIODRIVER="dummy")
            subprocess.run(["dosbox", "-conf", str(config), "-noconsole"], env=environment,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180,
                           check=True)
            found = {path.name.upper(): path for path in dos.iterdir()}
            self.assertIn("PC", found, "MD PC made no folder")
            made = {path.name.upper(): path for path in found["PC"].iterdir()}
            self.assertEqual(made["LETTER.TXT"].read_bytes(), TRANSLATED_DATA)

    def test_a_disk_with_no_free_cluster_is_not_written(self):
        # MS-DOS 2.00 damages such a disk's allocation table when a new file
        # is written on it: the program writes nothing there.
        data = sample(5000)
        case = TailCase("no free cluster", "alttopc", [],
                        command="C:\\ALTTOPC.COM A:\\SOURCE.BIN A:\\DEST.BIN")
        with tempfile.TemporaryDirectory() as scratch:
            source, image = Path(scratch, "source.bin"), Path(scratch, "full.ima")
            source.write_bytes(data)
            nearly_full_floppy(image, source, free=0)
            fat_before = image.read_bytes()[512:512 + 9 * 512]
            dos = DosRun([case], PROGRAMS, scratch, EMULATOR, DOS_VERSION, floppy=image)
            self.assertEqual(dos.result(case), (FILE_FAILURE, WRITE_ERROR))
            listing = subprocess.run(["mdir", "-i", str(image), "::DEST.BIN"], check=True,
                                     capture_output=True, text=True, timeout=60).stdout
            self.assertRegex(listing, r"DEST\s+BIN\s+0 ")
            self.assertEqual(image.read_bytes()[512:512 + 9 * 512], fat_before)

    def test_an_empty_source_onto_a_disk_with_no_free_cluster_is_translated(self):
        # Nothing to write needs no room: the empty destination is the whole
        # translation.
        case = TailCase("empty source, no free cluster", "alttopc", [],
                        command="C:\\ALTTOPC.COM A:\\SOURCE.BIN A:\\DEST.BIN")
        with tempfile.TemporaryDirectory() as scratch:
            source, image = Path(scratch, "source.bin"), Path(scratch, "full.ima")
            source.write_bytes(b"")
            nearly_full_floppy(image, source, free=0)
            fat_before = image.read_bytes()[512:512 + 9 * 512]
            dos = DosRun([case], PROGRAMS, scratch, EMULATOR, DOS_VERSION, floppy=image)
            self.assertEqual(dos.result(case), (TRANSLATED, b""))
            listing = subprocess.run(["mdir", "-i", str(image), "::DEST.BIN"], check=True,
                                     capture_output=True, text=True, timeout=60).stdout
            self.assertRegex(listing, r"DEST\s+BIN\s+0 ")
            self.assertEqual(image.read_bytes()[512:512 + 9 * 512], fat_before)

    def dos_1_is_refused_and_nothing_touched(self):
        case = TailCase("DOS 1", "alttopc", [], SOURCE, output=INCORRECT_DOS_VERSION,
                        after={**SOURCE, "DEST.BIN": None}, tail=" SOURCE.BIN DEST.BIN")
        with tempfile.TemporaryDirectory() as scratch:
            dos = DosRun([case], PROGRAMS, scratch, EMULATOR, (1, 0))
            self.assertEqual(dos.result(case), (TRANSLATED, INCORRECT_DOS_VERSION))
            check_after(self, case, None, find=dos.find(case))

    # Once, in the run that sets no version of its own.
    if DOS_VERSION is None:
        test_dos_1_is_refused_and_nothing_touched = dos_1_is_refused_and_nothing_touched


if EMULATOR != "dosbox":
    del Limits


if __name__ == "__main__":
    unittest.main()
