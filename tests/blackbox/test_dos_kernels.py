"""The DOS programs on Microsoft's own MS-DOS kernels, booted from a floppy
image in QEMU or, with DOS_MACHINE=dosbox-x, in DOSBox-X on an 8086: MS-DOS
2.00 on the DOSBIOS IO.SYS with its hook of function 47h, which hands back
the caller's carry, and without it; and MS-DOS 4.00 (tests/dos/systems).
DOS_SYSTEM names the one to boot. The cases are the emulators' (test_dos.py),
the manual's batch files among them, in their form for DOS before 3.3 on
MS-DOS 2.00.
"""

import os
import subprocess
import tempfile
import unittest
from pathlib import Path

from cases import (DESTINATION_CANNOT_BE_OPENED, FILE_FAILURE, WRITE_ERROR, sample,
                   shared_cases, translate)
from dos_runner import RealDosRun, mtools_exists
from test_dos import (BESIDE_THE_PROGRAMS, FIXTURE_DIR, PROGRAMS, EveryCase, TailCase, cpu_case, device_cases,
                      hooked_cases, manual_cases, memory_cases, nearly_full_floppy, same_file_cases,
                      tail_cases)

SYSTEM = os.environ.get("DOS_SYSTEM", "msdos2")
MACHINE = os.environ.get("DOS_MACHINE", "qemu")
# Where each kernel starts a .COM program's stack with less than 64 KiB:
# MS-DOS 4.00 at the top less the word it pushes, as the emulators do;
# MS-DOS 2.00 257 bytes below the top (seen: SP = 17CFh in 397 paragraphs), so
# that the program needs 16 paragraphs more there.
STACK_BELOW_TOP = 0x101 if SYSTEM.startswith("msdos2") else 2
FIXTURES = [FIXTURE_DIR / name for name in
            ["TAIL127.COM", "CPUTYPE.COM", "LOWMEM.COM", "HOOK47.COM", "MEMEDGE.COM",
             "MEMSIZE.COM", "QEMUEXIT.COM"]]


class RealKernel(EveryCase, unittest.TestCase):
    fixtures = FIXTURES

    @staticmethod
    def all_cases():
        cases = [*shared_cases(host=False), *tail_cases(opens_80_characters=True),
                 *same_file_cases(), *hooked_cases(), *device_cases(nul_ends=True),
                 *memory_cases(stack_below_top=STACK_BELOW_TOP),
                 *manual_cases(has_for=True, before_3_3=SYSTEM.startswith("msdos2")),
                 cpu_case(is_8086=MACHINE == "dosbox-x")]
        if SYSTEM == "msdos4":
            # MS-DOS 4.00 cannot make the full name of a path that goes up
            # from the root (function 60h fails), so the program cannot tell
            # the two apart and refuses, the source kept.
            for case in cases:
                if case.name == "same file as C:\\..\\{folder}\\SOURCE.BIN":
                    case.output = DESTINATION_CANNOT_BE_OPENED
        return cases

    @staticmethod
    def run_all(cases, programs, scratch):
        return RealDosRun(cases, programs, scratch, SYSTEM, machine=MACHINE)


def mtype(image, name):
    return subprocess.run(["mtype", "-i", str(image), "::" + name], check=True,
                          capture_output=True, timeout=60).stdout


class FullDisks(unittest.TestCase):
    """The disk in drive B:, the boot disk keeping the results."""

    def run_on(self, data, free):
        case = TailCase("full disk", "alttopc", [],
                        command="C:\\ALTTOPC.COM B:\\SOURCE.BIN B:\\DEST.BIN")
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        source, image = Path(scratch.name, "source.bin"), Path(scratch.name, "full.ima")
        source.write_bytes(data)
        nearly_full_floppy(image, source, free=free)
        fat = image.read_bytes()[512:512 + 2 * 9 * 512]
        dos = RealDosRun([case], PROGRAMS + FIXTURES, scratch.name, SYSTEM, floppy=image,
                         machine=MACHINE)
        self.assertEqual(dos.result(case), (FILE_FAILURE, WRITE_ERROR))
        self.assertEqual(mtype(image, "SOURCE.BIN"), data)
        return image, fat

    def test_no_free_cluster_writes_nothing_and_keeps_the_disk_whole(self):
        # MS-DOS 2.00 would print "File allocation table bad" and damage the
        # FAT's media byte if the program wrote to the new file.
        image, fat = self.run_on(sample(5000), free=0)
        self.assertEqual(image.read_bytes()[512:512 + 2 * 9 * 512], fat)
        self.assertEqual(mtype(image, "DEST.BIN"), b"")

    def test_a_block_that_does_not_fit_is_a_write_error(self):
        # These kernels allocate every cluster a write needs before writing
        # any, so a block that does not fit writes nothing: what is left is
        # the whole blocks before it, where DOSBox keeps part of the block.
        data = sample(40000)
        image, _ = self.run_on(data, free=10 * 1024)
        written = mtype(image, "DEST.BIN")
        self.assertEqual(len(written) % 4096, 0)
        self.assertGreater(len(written), 0)
        self.assertEqual(written, translate("alttopc", data)[:len(written)])


    def test_the_manual_s_batch_deletes_what_a_full_disk_cut(self):
        # TOPC.BAT on a destination in a folder, which MS-DOS 2.00's IF EXIST
        # would not find: the batch's own test, ALTTOPC into NUL, does.
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        source, image = Path(scratch.name, "source.bin"), Path(scratch.name, "full.ima")
        source.write_bytes(sample(40000))
        nearly_full_floppy(image, source, free=10 * 1024)
        subprocess.run(["mmd", "-i", str(image), "::PC"], check=True, capture_output=True,
                       timeout=60)
        batch = Path(scratch.name, "TOPC.BAT")
        batch.write_bytes(BESIDE_THE_PROGRAMS["TOPC.BAT"])
        case = TailCase("the manual's TOPC.BAT on a full disk", "alttopc", [],
                        command="COMMAND /C TOPC B:\\SOURCE.BIN B:\\PC\\DEST.BIN",
                        status=None, output=None)
        RealDosRun([case], PROGRAMS + FIXTURES + [batch], scratch.name, SYSTEM, floppy=image,
                   machine=MACHINE)
        self.assertEqual(mtype(image, "SOURCE.BIN"), source.read_bytes())
        self.assertFalse(mtools_exists(image, "PC/DEST.BIN"), "the cut destination is kept")


if __name__ == "__main__":
    unittest.main()
