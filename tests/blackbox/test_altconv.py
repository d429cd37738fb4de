"""altconv on real trees: every outcome of a file, each set it writes,
each refusal (and that it writes nothing), the status, what a copy keeps,
a full disk part-way, a name with a newline, a large file whose end
changes its verdict, and a tree of 10 000 files."""

import functools
import os
import pty
import re
import shutil
import stat
import subprocess
import tempfile
import unittest
from pathlib import Path

BUILD = Path(__file__).resolve().parents[2] / "build"
PROGRAM_DIR = Path(os.environ.get("PROGRAM_DIR", BUILD))
ALTCONV = PROGRAM_DIR / "altconv"
CHARMAP = PROGRAM_DIR / "alternate.charmap"
# LeakSanitizer cannot run under strace, which the sanitized build's tests use.
UNDER_PTRACE = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")

FRENCH = "Le garçon répète déjà la leçon près du château, où l'on déjeune.\n" * 3
RUSSIAN = "Вчера вечером мы ходили с детьми к реке, где они купались.\n"


@functools.lru_cache(maxsize=None)
def alternate_codes():
    """Each character of the alternate set and its code, from the charmap
    that the build writes from the tables."""
    lines = re.findall(r"^<U([0-9A-F]{4,6})> /x([0-9a-f]{2})", CHARMAP.read_text(), re.MULTILINE)
    return {chr(int(unicode, 16)): int(code, 16) for unicode, code in lines}


def alternate(text):
    return bytes(alternate_codes()[c] for c in text)


def from_alternate(data):
    characters = {code: c for c, code in alternate_codes().items()}
    return "".join(characters[b] for b in data)


class Cases:
    """The cases that every system shares, on the program as run there."""
    line_end = b"\n"
    # How the system says that a name, or the folder of one, leads nowhere.
    missing = missing_folder = "No such file or directory"

    def run_program(self, name, *words, **options):
        options = {"capture_output": True, **options} if "stdout" not in options else options
        return subprocess.run([str(PROGRAM_DIR / name), *map(str, words)], timeout=300, **options)

    def setUp(self):
        self.assertTrue(CHARMAP.is_file(), f"not built: {CHARMAP}")
        self.folder = Path(tempfile.mkdtemp())
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", str(self.folder)]))

    def altconv(self, *words, **options):
        return self.run_program("altconv", *words, **options)

    def summary(self, text):
        return text.encode() + self.line_end

    def tree(self, files):
        """A source folder of the files, each a path and its bytes."""
        source = self.folder / "source"
        source.mkdir()
        for name, data in files.items():
            (source / name).parent.mkdir(parents=True, exist_ok=True)
            (source / name).write_bytes(data)
        return source

    def listing(self, root):
        return sorted(str(p.relative_to(root)) for p in root.rglob("*")) if root.exists() else None

    def test_each_outcome_of_a_file(self):
        source = self.tree({
            "alternate.txt": alternate(FRENCH),
            "pc.txt": FRENCH.encode("cp437"),
            "sub/utf16.txt": ("\ufeff" + FRENCH).encode("utf-16-le"),
            "sub/deeper/utf16be.txt": ("\ufeff" + FRENCH).encode("utf-16-be"),
            "utf8.txt": FRENCH.encode(),
            "ascii.txt": b"plain text\n",
            "empty": b"",
            "sub/binary": b"\x00\x01\x02 not text",
            "sub/unsure": b"x\xe9y\n",
            "sub/deeper/russian.koi8": RUSSIAN.encode("koi8_r"),
        })
        made = self.altconv(source, self.folder / "utf8")
        self.assertEqual(made.returncode, 1, made.stderr)
        self.assertEqual(made.stdout, self.summary("4 converted, 3 copied as they were, 3 left out"))
        into = self.folder / "utf8"
        for name in ("alternate.txt", "pc.txt", "sub/utf16.txt", "sub/deeper/utf16be.txt", "utf8.txt"):
            with self.subTest(name=name):
                self.assertEqual((into / name).read_text(encoding="utf-8"), FRENCH)
        self.assertEqual((into / "ascii.txt").read_bytes(), b"plain text\n")
        self.assertEqual((into / "empty").read_bytes(), b"")
        for name, words in (("sub/binary", "binary  not text"), ("sub/unsure", "unsure  "),
                            ("sub/deeper/russian.koi8", "other  KOI8-R")):
            with self.subTest(name=name):
                self.assertFalse((into / name).exists())
                self.assertIn(f"altconv: {source}/{name}: left out: {words}".encode(), made.stderr)
        self.assertEqual(len(made.stderr.splitlines()), 3, made.stderr)

    def test_into_either_set_and_from_a_set_named(self):
        source = self.tree({"a.txt": alternate(FRENCH), "u.txt": "Prix : 5 € et 3 ½ €\n".encode(),
                            "p.txt": FRENCH.encode("cp437")})
        made = self.altconv("-t", "pc", source, self.folder / "pc")
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(self.run_program("alttopc", source / "a.txt", self.folder / "a.pc").returncode, 0)
        self.assertEqual((self.folder / "pc/a.txt").read_bytes(), (self.folder / "a.pc").read_bytes())
        self.assertEqual((self.folder / "pc/p.txt").read_bytes(), FRENCH.encode("cp437"))
        self.assertEqual((self.folder / "pc/u.txt").read_bytes().count(b"\xab"), 1, "½ is the PC set's own")
        self.assertEqual(made.stdout, self.summary("2 converted (2 characters replaced), 1 copied as they were, 0 left out"))
        made = self.altconv("-t", "alternate", "-f", "pc", source / "p.txt", self.folder / "p.alt")
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual((self.folder / "p.alt").read_bytes(), alternate(FRENCH))
        # The set named is every file's: the PC set's text read as UTF-8 is
        # no text of it, and is left out.
        made = self.altconv("-f", "utf-8", "-t", "pc", source / "p.txt", self.folder / "p.pc")
        self.assertEqual(made.returncode, 1)
        self.assertIn(b"left out: not UTF-8 text", made.stderr)
        self.assertFalse((self.folder / "p.pc").exists())

    def test_refusals_write_nothing(self):
        source = self.tree({"a.txt": alternate(FRENCH), "inner/b.txt": b"plain\n"})
        (self.folder / "full").mkdir()
        (self.folder / "full" / "kept").write_bytes(b"mine")
        (self.folder / "file").write_bytes(b"mine")
        (self.folder / "link").symlink_to(source)
        cases = [
            ((source, source / "inner" / "new"), "is inside the source"),
            ((source, source), "holds files already"),
            ((self.folder / "link", self.folder / "link" / "copy"), "is inside the source"),
            ((source, self.folder / "full"), "holds files already"),
            ((source, self.folder / "file"), "is there already, and is no folder"),
            ((source / "a.txt", self.folder / "file"), "is there already: name a new file"),
            ((self.folder / "missing", self.folder / "new"), f"cannot be opened ({self.missing})"),
            ((source, self.folder / "no" / "such" / "place"), f"cannot be opened ({self.missing_folder})"),
        ]
        before = self.listing(self.folder)
        for words, said in cases:
            with self.subTest(words=words):
                made = self.altconv(*words)
                self.assertEqual(made.returncode, 1, made.stderr)
                self.assertIn(said.encode(), made.stderr)
                self.assertEqual(self.listing(self.folder), before)
        self.assertEqual((self.folder / "full" / "kept").read_bytes(), b"mine")
        self.assertEqual((self.folder / "file").read_bytes(), b"mine")
        for words in ([], [source], [source, "a", "b"], ["-t", "latin1", source, "x"], ["-x", source, "x"],
                      ["-t"], ["-f", "pc", source]):
            with self.subTest(words=words):
                made = self.altconv(*words, cwd=self.folder)
                self.assertEqual(made.returncode, 2)
                self.assertTrue(made.stderr.startswith(b"usage: altconv [-f SET] [-t SET] SOURCE DESTINATION\n"),
                                made.stderr)
                self.assertEqual(made.stdout, b"")
        self.assertEqual(self.listing(self.folder), before)

    def test_a_large_file_whose_end_changes_its_verdict(self):
        # Past the megabyte read ahead: a NUL at the end makes the file not
        # text, and the PC set's letters after ASCII make it the PC set's.
        ascii = b"plain ascii text, line after line\n" * 40000
        # A megabyte with one letter above 7Fh cannot be told, but the rest
        # of its file can: the file is not left out on its start.
        unsure = b"caf\x82 " + ascii
        # A megabyte of text, then one of control codes, one in 30 bytes:
        # more than one in 64 of the whole file, which is then no text.
        head = (alternate(FRENCH) * 6000)[:1 << 20]
        controls = head + (b"\x01" + b"x" * 29) * ((1 << 20) // 30)
        source = self.tree({"nul.txt": alternate(FRENCH) * 8000 + b"\x00",
                            "controls.txt": controls,
                            "late.txt": ascii + FRENCH.encode("cp437") * 50,
                            "unsure.txt": unsure + FRENCH.encode("cp437") * 50})
        made = self.altconv(source, self.folder / "copy")
        self.assertEqual(made.returncode, 1, made.stderr)
        self.assertEqual(made.stdout, self.summary("2 converted, 0 copied as they were, 2 left out"))
        self.assertFalse((self.folder / "copy/nul.txt").exists())
        self.assertFalse((self.folder / "copy/controls.txt").exists())
        self.assertEqual((self.folder / "copy/late.txt").read_bytes(), (ascii + FRENCH.encode("cp437") * 50)
                         .decode("cp437").encode())
        self.assertEqual((self.folder / "copy/unsure.txt").read_bytes(), (unsure + FRENCH.encode("cp437") * 50)
                         .decode("cp437").encode())

    def test_a_file_of_many_blocks(self):
        # Written by several threads at once, in its order: every block where
        # it belongs, into UTF-8 and into the PC set as alttopc writes it.
        data = b"".join(alternate(f"{n:06} {FRENCH}") for n in range(40))
        data = data * (6 * 1024 * 1024 // len(data) + 1)
        source = self.folder / "big.alt"
        source.write_bytes(data)
        made = self.altconv(source, self.folder / "big.utf8")
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual((self.folder / "big.utf8").read_bytes(), from_alternate(data).encode())
        made = self.altconv("-t", "pc", source, self.folder / "big.pc")
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(self.run_program("alttopc", source, self.folder / "big.alttopc").returncode, 0)
        self.assertEqual((self.folder / "big.pc").read_bytes(), (self.folder / "big.alttopc").read_bytes())

    def test_a_tree_of_ten_thousand_files(self):
        texts = [alternate(FRENCH), FRENCH.encode("cp437"), FRENCH.encode(), b"ascii only\n"]
        source = self.folder / "source"
        for d in range(100):
            (source / f"d{d:02}").mkdir(parents=True)
            for f in range(100):
                (source / f"d{d:02}" / f"f{f:02}").write_bytes(texts[(d + f) % 4])
        made = self.altconv(source, self.folder / "copy")
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(made.stdout, self.summary("5000 converted, 5000 copied as they were, 0 left out"))
        for d, f in ((0, 0), (37, 58), (99, 99), (12, 1)):
            got = (self.folder / "copy" / f"d{d:02}" / f"f{f:02}").read_bytes()
            self.assertEqual(got, b"ascii only\n" if (d + f) % 4 == 3 else FRENCH.encode())

    def test_a_summary_that_cannot_be_written(self):
        source = self.tree({"a.txt": alternate(FRENCH)})
        with open("/dev/full", "wb") as full:
            made = self.run_program("altconv", source, self.folder / "copy", stdout=full, stderr=subprocess.PIPE)
        self.assertEqual(made.returncode, 1)
        self.assertIn(b"altconv: standard output cannot be written", made.stderr)


class Altconv(Cases, unittest.TestCase):
    """What only a POSIX system has: permission bits, FIFOs, a name with a
    newline, a mount of its own, a terminal, a shell."""

    def test_what_a_copy_keeps(self):
        source = self.tree({"a.txt": alternate(FRENCH), "run.sh": b"echo hello\n", "sub/b.txt": FRENCH.encode(),
                            "new\nline.txt": alternate(FRENCH), "bad\nname": b"\x00"})
        os.chmod(source / "a.txt", 0o640)
        os.chmod(source / "run.sh", 0o4755)
        os.chmod(source / "sub", 0o750)
        os.utime(source / "a.txt", ns=(1_000_000_000_123_456_789, 981_173_106_987_654_321))
        os.utime(source / "sub", ns=(1_000_000_000_000_000_000, 981_173_106_000_000_000))
        (source / "link").symlink_to("a.txt")
        (source / "dangling").symlink_to("nowhere")
        os.mkfifo(source / "fifo")
        into = self.folder / "copy"
        made = self.altconv(source, into)
        self.assertEqual(made.returncode, 1, made.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(into / "a.txt").st_mode), 0o640)
        self.assertEqual(stat.S_IMODE(os.stat(into / "run.sh").st_mode), 0o755, "no set-user-ID on a copy")
        self.assertEqual(stat.S_IMODE(os.stat(into / "sub").st_mode), 0o750)
        self.assertEqual(os.stat(into / "a.txt").st_mtime_ns, 981_173_106_987_654_321)
        self.assertEqual(os.stat(into / "sub").st_mtime_ns, 981_173_106_000_000_000)
        self.assertEqual(os.readlink(into / "link"), "a.txt")
        self.assertEqual(os.readlink(into / "dangling"), "nowhere")
        self.assertFalse((into / "fifo").exists())
        self.assertIn(f"altconv: {source}/fifo: a device, FIFO or socket: left as it is\n".encode(), made.stderr)
        self.assertEqual((into / "new\nline.txt").read_text(encoding="utf-8"), FRENCH)
        # A name is shown as `file` shows it: no message line is forged.
        self.assertIn(f"altconv: {source}/bad\\012name: left out: binary  not text\n".encode(), made.stderr)
        self.assertEqual(len(made.stderr.splitlines()), 2, made.stderr)

    def test_a_full_disk_part_way(self):
        # A small file system of its own, in a mount namespace: real
        # ENOSPC. Each file that fits is whole; each that does not is named,
        # and nothing of it is left.
        if os.geteuid() != 0 or shutil.which("unshare") is None:
            self.skipTest("a mount of its own needs root")
        files = {f"f{n:02}.txt": alternate(FRENCH * (200 + 10 * n)) for n in range(30)}
        source = self.tree(files)
        disk = self.folder / "disk"
        disk.mkdir()
        script = f'mount -t tmpfs -o size=600k none "{disk}" && "{ALTCONV}" "{source}" "{disk}/copy"; ' \
                 f'echo "status $?"; cd "{disk}/copy" && for f in *; do printf "%s %s\\n" "$f" $(wc -c < "$f"); done'
        made = subprocess.run(["unshare", "-m", "sh", "-c", script], capture_output=True, timeout=120)
        if b"mount" in made.stderr and b"status" not in made.stdout:
            self.skipTest(f"no mount namespace here: {made.stderr.decode().strip()}")
        lines = made.stdout.decode().splitlines()
        self.assertIn("status 1", lines, made.stderr)
        sizes = dict(line.split() for line in lines if line.startswith("f"))
        self.assertTrue(sizes, "nothing was written")
        failed = [line for line in made.stderr.decode().splitlines() if "cannot be written (No space left on device)" in line]
        self.assertTrue(failed, made.stderr)
        for name, data in files.items():
            with self.subTest(name=name):
                if name in sizes:
                    self.assertEqual(int(sizes[name]), len(FRENCH.encode()) * (200 + 10 * int(name[1:3])))
                else:
                    self.assertTrue(any(f"/{name}: cannot be written" in line for line in failed), name)

    def test_a_folder_mounted_inside_itself_is_walked_once(self):
        # A bind mount of SOURCE inside SOURCE is a folder above reached
        # again: walked, it would copy SOURCE into itself without end.
        if os.geteuid() != 0 or shutil.which("unshare") is None:
            self.skipTest("a mount of its own needs root")
        source = self.tree({"pc.txt": FRENCH.encode("cp437"), "deeper/loop/.keep": b""})
        script = f'mount --bind "{source}" "{source}/deeper/loop" && "{ALTCONV}" "{source}" "{self.folder}/copy"; ' \
                 f'echo "status $?"; cd "{self.folder}/copy" && find . | sort'
        made = subprocess.run(["unshare", "-m", "sh", "-c", script], capture_output=True, timeout=120)
        if b"mount" in made.stderr and b"status" not in made.stdout:
            self.skipTest(f"no mount namespace here: {made.stderr.decode().strip()}")
        self.assertEqual(made.stdout.decode().splitlines(), ["1 converted, 0 copied as they were, 0 left out, 1 failed",
                                                             "status 1", ".", "./deeper", "./pc.txt"])
        self.assertEqual(made.stderr, f"altconv: {source}/deeper/loop: leads back to a folder above it: left out\n"
                         .encode())

    def test_a_progress_line_on_a_terminal_past_a_second(self):
        # The walk's first listing held back 1.5 s (strace): standard error
        # a terminal shows the count, and clears it at the end; a pipe never.
        source = self.tree({f"f{n}.txt": alternate(FRENCH) for n in range(20)})
        slow = ["strace", "-f", "-o", "/dev/null", "-e", "inject=getdents64:delay_exit=1500000:when=1"]
        leader, follower = pty.openpty()
        try:
            made = subprocess.run([*slow, str(ALTCONV), source, self.folder / "tty"], stdout=subprocess.PIPE,
                                  stderr=follower, timeout=120, env=UNDER_PTRACE)
            os.close(follower)
            follower = -1
            shown = b""
            while True:
                try:
                    part = os.read(leader, 4096)
                except OSError:
                    break
                if not part:
                    break
                shown += part
        finally:
            os.close(leader)
            if follower >= 0:
                os.close(follower)
        self.assertEqual(made.returncode, 0)
        self.assertEqual(made.stdout, b"20 converted, 0 copied as they were, 0 left out\n")
        self.assertRegex(shown, rb"^\raltconv: \d+ files")
        self.assertTrue(shown.endswith(b"\r\x1b[K"), shown)
        piped = subprocess.run([*slow, str(ALTCONV), source, self.folder / "pipe"], capture_output=True, timeout=120,
                               env=UNDER_PTRACE)
        self.assertEqual((piped.returncode, piped.stderr), (0, b""))

    def test_the_manual_s_examples_run_as_typed(self):
        page = (Path(__file__).resolve().parents[2] / "man" / "altconv.1").read_text()
        examples = [line[4:] for line in page.splitlines() if line.startswith(".Dl altconv ")]
        self.assertEqual(examples, ["altconv old new", "altconv -t pc old new-pc"])
        self.tree({})
        (self.folder / "source").rename(self.folder / "old")
        (self.folder / "old" / "sub").mkdir()
        (self.folder / "old" / "letter").write_bytes(alternate(FRENCH))
        (self.folder / "old" / "sub" / "notes").write_bytes(FRENCH.encode())
        for example in examples:
            with self.subTest(example=example):
                made = subprocess.run(["sh", "-c", example], cwd=self.folder, capture_output=True, timeout=120,
                                      env=dict(os.environ, PATH=f"{ALTCONV.parent}:{os.environ['PATH']}"))
                self.assertEqual((made.returncode, made.stderr), (0, b""))
        self.assertEqual((self.folder / "new" / "letter").read_text(encoding="utf-8"), FRENCH)
        self.assertEqual((self.folder / "new" / "sub" / "notes").read_text(encoding="utf-8"), FRENCH)
        self.assertEqual((self.folder / "new-pc" / "letter").read_bytes(), FRENCH.encode("cp437"))
        self.assertEqual((self.folder / "new-pc" / "sub" / "notes").read_bytes(), FRENCH.encode("cp437"))


if __name__ == "__main__":
    unittest.main()
