"""altconv.exe under wine: the cases every system shares, and what Windows
has of its own: attributes and times kept to 100 ns, names beyond the
Basic Multilingual Plane, a tree deeper than MAX_PATH, a full disk that
leaves no file behind, a link to a folder above."""

import os
import shutil
import subprocess
import unittest
from pathlib import Path

import test_altconv
from test_altconv import FRENCH, alternate
from wine import ENVIRONMENT, PROGRAM_DIR

# What wine writes when it could not start a program at all.
WINE_COULD_NOT_START = b"Application could not be started"


def setUpModule():
    # A server that outlives each program keeps wine's own background
    # processes apart from the programs' output (see test_windows).
    for argv in [["wineserver", "--wait"], ["wineserver", "-p30"], ["wine", "cmd", "/c", "exit"]]:
        subprocess.run(argv, env=ENVIRONMENT, timeout=120, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


class AltconvUnderWine(test_altconv.Cases, unittest.TestCase):
    line_end = b"\r\n"
    missing = "File not found"
    missing_folder = "Path not found"

    def run_program(self, name, *words, **options):
        executable = PROGRAM_DIR / f"{name}.exe"
        self.assertTrue(executable.is_file(), f"not built: {executable}")
        options = {"capture_output": True, **options} if "stdout" not in options else options
        # On a busy machine wine itself may fail to start the program, and
        # says so where the program's messages would go: asked again.
        for _ in range(3):
            made = subprocess.run(["wine", str(executable), *map(str, words)], env=ENVIRONMENT, timeout=600,
                                  **options)
            if WINE_COULD_NOT_START not in (made.stderr or b""):
                return made
        return made

    def leftovers(self, root):
        return [str(p) for p in root.rglob(".altconv-*")]

    def test_attributes_times_and_names_of_windows(self):
        # Wine shows a file without write permission as read-only, and keeps
        # times to the 100 ns of a FILETIME.
        source = self.tree({"kept.txt": alternate(FRENCH), "sub/😀 ünï.txt": FRENCH.encode("cp437")})
        os.chmod(source / "kept.txt", 0o444)
        os.utime(source / "kept.txt", ns=(1_000_000_000_123_456_700, 981_173_106_987_654_300))
        os.utime(source / "sub", ns=(1_000_000_000_000_000_000, 981_173_106_000_000_000))
        into = self.folder / "copy"
        made = self.altconv(source, into)
        self.assertEqual((made.returncode, made.stderr), (0, b""))
        self.assertEqual(made.stdout, self.summary("2 converted, 0 copied as they were, 0 left out"))
        self.assertEqual((into / "kept.txt").read_text(encoding="utf-8"), FRENCH)
        self.assertEqual((into / "sub" / "😀 ünï.txt").read_text(encoding="utf-8"), FRENCH)
        self.assertFalse(os.stat(into / "kept.txt").st_mode & 0o222, "read-only stays read-only")
        self.assertTrue(os.stat(into / "sub" / "😀 ünï.txt").st_mode & 0o200)
        self.assertEqual(os.stat(into / "kept.txt").st_mtime_ns, 981_173_106_987_654_300)
        self.assertEqual(os.stat(into / "sub").st_mtime_ns, 981_173_106_000_000_000)
        self.assertEqual(self.leftovers(into), [])

    def test_two_names_that_windows_takes_for_one(self):
        # Names that differ only in case, as a Linux folder may hold them:
        # Windows takes them for one, so the second cannot take its name,
        # and is named, with nothing of it left behind.
        source = self.tree({"Case.txt": alternate(FRENCH), "case.txt": FRENCH.encode("cp437")})
        made = self.altconv(source, self.folder / "copy")
        self.assertEqual(made.returncode, 1)
        self.assertEqual(made.stdout, self.summary("1 converted, 0 copied as they were, 0 left out, 1 failed"))
        self.assertRegex(made.stderr.decode(), r"^altconv: .*/[Cc]ase\.txt: cannot be written \(.+\)\r\n$")
        self.assertEqual([p.read_text(encoding="utf-8") for p in (self.folder / "copy").iterdir()], [FRENCH])

    def test_a_tree_deeper_than_max_path(self):
        # Each name is opened inside its folder's handle: no path is ever
        # spelled out whole, however deep.
        deep = "/".join(f"folder-{n:02}-" + "x" * 30 for n in range(12))
        source = self.tree({f"{deep}/deep.txt": alternate(FRENCH)})
        self.assertGreater(len(str(source / deep)), 400)
        made = self.altconv(source, self.folder / "copy")
        self.assertEqual((made.returncode, made.stderr), (0, b""))
        self.assertEqual((self.folder / "copy" / deep / "deep.txt").read_text(encoding="utf-8"), FRENCH)

    def test_a_link_to_a_folder_above(self):
        # Wine shows a link as what it leads to, so that the walk meets the
        # folder above again: named, and walked once.
        source = self.tree({"sub/pc.txt": FRENCH.encode("cp437")})
        (source / "sub" / "up").symlink_to("..")
        made = self.altconv(source, self.folder / "copy")
        self.assertEqual(made.returncode, 1)
        self.assertEqual(made.stderr, f"altconv: {source}/sub/up: leads back to a folder above it: left out\r\n"
                         .encode())
        self.assertEqual(self.listing(self.folder / "copy"), ["sub", "sub/pc.txt"])

    def test_a_full_disk_part_way_leaves_no_file_behind(self):
        # A small file system mounted for the test (wine's server opens the
        # files, so the mount is one every process sees): real ENOSPC.
        if os.geteuid() != 0 or shutil.which("mount") is None:
            self.skipTest("a mount of its own needs root")
        disk = self.folder / "disk"
        disk.mkdir()
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=600k", "none", str(disk)], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest(f"no tmpfs here: {mounted.stderr.decode().strip()}")
        self.addCleanup(lambda: subprocess.run(["umount", "-l", str(disk)]))
        files = {f"f{n:02}.txt": alternate(FRENCH * (200 + 10 * n)) for n in range(30)}
        source = self.tree(files)
        made = self.altconv(source, disk / "copy")
        self.assertEqual(made.returncode, 1, made.stderr)
        written = {p.name: p.stat().st_size for p in (disk / "copy").iterdir()}
        self.assertTrue(written, "nothing was written")
        self.assertEqual(self.leftovers(disk), [])
        failed = [line for line in made.stderr.decode().splitlines() if "cannot be written" in line]
        self.assertTrue(failed, made.stderr)
        for name in files:
            with self.subTest(name=name):
                if name in written:
                    self.assertEqual(written[name], len(FRENCH.encode()) * (200 + 10 * int(name[1:3])))
                else:
                    self.assertTrue(any(f"/{name}: cannot be written" in line for line in failed), name)


if __name__ == "__main__":
    unittest.main()
