"""A source larger than 4 GiB, where a 32-bit count or offset would wrap.

The source is sparse but for known bytes at its start, across the 4 GiB mark,
in its middle and at its end; the destination is real and
needs that much room on the disk, so the test is skipped (exit 77) without it.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from cases import sample, translate

PROGRAM_DIR = Path(os.environ.get("PROGRAM_DIR", Path(__file__).resolve().parents[2] / "build"))
GIB = 1 << 30
SIZE = 4 * GIB + 4096 + 2048 + 5
MARKS = {0: 10000, 2 * GIB + 7: 3000, 4 * GIB - 4100: 8200, SIZE - 2000: 2000}
SCRATCH = Path(os.environ.get("LARGE_FILE_DIR", tempfile.gettempdir()))


class LargeFile(unittest.TestCase):
    def test_translates_past_4_gib(self):
        with tempfile.TemporaryDirectory(dir=SCRATCH) as folder:
            source, destination = Path(folder, "source"), Path(folder, "destination")
            marks = {offset: sample(length, seed=offset & 0xFF) for offset, length in MARKS.items()}
            with open(source, "wb") as out:
                for offset, data in marks.items():
                    out.seek(offset)
                    out.write(data)
                out.truncate(SIZE)

            result = subprocess.run([str(PROGRAM_DIR / "alttopc"), str(source), str(destination)],
                                    capture_output=True, timeout=1800)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
            self.assertEqual(destination.stat().st_size, SIZE)
            with open(destination, "rb") as translated:
                for offset, data in marks.items():
                    translated.seek(offset)
                    self.assertEqual(translated.read(len(data)), translate("alttopc", data),
                                     f"at {offset}")
                # The holes between the marks read as zero bytes, which stay zero.
                for offset in (GIB, 3 * GIB + 12345, 4 * GIB - (1 << 20)):
                    translated.seek(offset)
                    self.assertEqual(translated.read(4096), bytes(4096), f"at {offset}")


if __name__ == "__main__":
    free = shutil.disk_usage(SCRATCH).free
    if free < SIZE + GIB:
        print(f"skipped: {SIZE + GIB} bytes needed in {SCRATCH}, {free} free")
        sys.exit(77)
    unittest.main()
