"""The Windows programs under wine: the cases every platform shares, and the
names, devices and files that only Windows shows. A 32-bit program does
nothing under a 64-bit wine and still ends with 0, so every case checks what
the program wrote, not only its status."""

import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
import zipfile
from pathlib import Path

from cases import (DESTINATION_CANNOT_BE_OPENED, FILE_FAILURE, OLD, SAME_FILE,
                   SOURCE_CANNOT_BE_OPENED, TRANSLATED, WRITE_ERROR, check_after,
                   needs_a_fuse_mount, sample, set_up, shared_cases, translate,
                   two_copies_of_an_image, usage)
from wine import ENVIRONMENT, PROGRAM_DIR, as_ordinary_user, ordinary_user_environment

ALLOWED_DLLS = {"kernel32.dll", "msvcrt.dll", "shell32.dll"}
# What wine writes when it could not start a program at all.
WINE_COULD_NOT_START = b"Application could not be started"


def windows_path(path, form="-w"):
    return subprocess.run(["winepath", form, str(path)], capture_output=True, text=True,
                          env=ENVIRONMENT, check=True, timeout=60).stdout.strip()


def setUpModule():
    # Wine starts its own background processes with the first program, and they
    # inherit its standard handles: a test reading a program's output to its
    # end would wait for them, seconds each time. A server that outlives each
    # program (by 30 s) and a first program whose handles lead nowhere keep them
    # running apart from the tests. A server already running (the last one's,
    # lingering) is waited for first, so that the new one is this one.
    for environment, wrap in [(ENVIRONMENT, lambda argv: argv),
                              (ordinary_user_environment(), as_ordinary_user)]:
        for argv in [["wineserver", "--wait"], ["wineserver", "-p30"],
                     ["wine", "cmd", "/c", "exit"]]:
            subprocess.run(wrap(argv), env=environment, timeout=120, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class WindowsTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.folder = Path(scratch.name)

    def run_program(self, name, *args, **options):
        executable = PROGRAM_DIR / f"{name}.exe"
        self.assertTrue(executable.is_file(), f"not built: {executable}")
        options = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, **options}
        # On a busy machine wine itself may fail to start the program, and
        # says so where the program's messages would go: asked again.
        for _ in range(3):
            result = subprocess.run(["wine", str(executable), *args], cwd=self.folder,
                                    env=ENVIRONMENT, timeout=60, **options)
            if WINE_COULD_NOT_START not in (result.stderr or b""):
                break
        return result

    def run_as_user(self, name, *args):
        # A copy of the program, as the build folder may be closed to that user.
        self.folder.chmod(0o777)
        shutil.copy(PROGRAM_DIR / f"{name}.exe", self.folder)
        return subprocess.run(as_ordinary_user(["wine", f"{name}.exe", *args]), cwd=self.folder,
                              capture_output=True, env=ordinary_user_environment(), timeout=60)

    def assert_run(self, result, status, output=b""):
        self.assertEqual((result.returncode, result.stdout, result.stderr), (status, output, b""))


class SharedCases(WindowsTest):
    def test_shared_cases(self):
        for case in shared_cases():
            with self.subTest(case.name):
                self.setUp()
                set_up(case, self.folder)
                self.assert_run(self.run_program(case.program, *case.args), case.status,
                                case.output)
                check_after(self, case, self.folder)


class Names(WindowsTest):
    data = sample(9000)

    def test_other_names_of_the_source_are_refused(self):
        source = self.folder / "SOURCE.BIN"
        source.write_bytes(self.data)
        long_name = self.folder / "a long source name.bin"
        long_name.write_bytes(self.data)
        os.link(source, self.folder / "hard link.bin")
        short = re.split(r"[\\/]", windows_path(long_name, "-s"))[-1]
        self.assertRegex(short, r"^[A-Z0-9_~]{1,8}\.BIN$", "wine gives the long name a short one")
        for source_name, other in [("SOURCE.BIN", "source.bin"), ("SOURCE.BIN", ".\\SOURCE.BIN"),
                                   ("SOURCE.BIN", windows_path(source)),
                                   ("SOURCE.BIN", "hard link.bin"),
                                   ("a long source name.bin", short)]:
            with self.subTest(other):
                self.assert_run(self.run_program("alttopc", source_name, other), FILE_FAILURE,
                                SAME_FILE)
                self.assertEqual(self.folder.joinpath(source_name).read_bytes(), self.data)

    def test_names_longer_than_max_path_open(self):
        deep = self.folder.joinpath(*["folder " + "x" * 40] * 7)
        deep.mkdir(parents=True)
        (deep / "SOURCE.BIN").write_bytes(self.data)
        # winepath cuts its answer at MAX_PATH; wine's Z: is the root.
        source = "Z:" + str(deep / "SOURCE.BIN").replace("/", "\\")
        self.assertGreater(len(source), 300)
        destination = source[:-len("SOURCE.BIN")] + "DEST.BIN"
        self.assert_run(self.run_program("alttopc", source, destination), TRANSLATED)
        self.assertEqual((deep / "DEST.BIN").read_bytes(), translate("alttopc", self.data))
        self.assert_run(self.run_program("alttopc", source, source.lower()), FILE_FAILURE,
                        SAME_FILE)

    def test_unicode_and_blanks_in_names(self):
        for source, destination in [("résumé.alt", "übersetzt.pc"), ("中文.alt", "中文.pc"),
                                    ("my letter.alt", "my letter.pc")]:
            with self.subTest(source):
                self.folder.joinpath(source).write_bytes(self.data)
                self.assert_run(self.run_program("alttopc", source, destination), TRANSLATED)
                self.assertEqual(self.folder.joinpath(destination).read_bytes(),
                                 translate("alttopc", self.data))


class Devices(WindowsTest):
    def test_nul_is_never_refused(self):
        (self.folder / "SOURCE.BIN").write_bytes(sample(5000))
        self.assert_run(self.run_program("pctoalt", "SOURCE.BIN", "NUL"), TRANSLATED)
        self.assert_run(self.run_program("pctoalt", "NUL", "NUL"), TRANSLATED)
        self.assert_run(self.run_program("alttopc", "NUL", "DEST.BIN"), TRANSLATED)
        self.assertEqual((self.folder / "DEST.BIN").read_bytes(), b"")

    def test_a_slow_source_is_read_to_its_end(self):
        # A FIFO returns what its writer has written so far, as the console
        # returns a line: short reads before the end.
        data = sample(9000)
        fifo = self.folder / "SLOW.BIN"
        os.mkfifo(fifo)

        def write_slowly():
            with open(fifo, "wb") as pipe:  # waits for the program to open it
                for start in range(0, len(data), 2500):
                    pipe.write(data[start:start + 2500])
                    pipe.flush()
                    time.sleep(0.2)

        # A daemon: a program that never opens the FIFO leaves it waiting, not the tests.
        writer = threading.Thread(target=write_slowly, daemon=True)
        writer.start()
        self.assert_run(self.run_program("alttopc", "SLOW.BIN", "DEST.BIN"), TRANSLATED)
        writer.join(timeout=10)
        self.assertEqual((self.folder / "DEST.BIN").read_bytes(), translate("alttopc", data))

    def test_a_pipe_is_read_until_its_writer_has_gone(self):
        # A named pipe that gets a write of nothing after each piece: in
        # message mode the reader reads it as a read of nothing, not the end.
        data = sample(20000)
        helper = Path(os.environ.get("PIPE_SOURCE", PROGRAM_DIR / "tests" / "pipe_source.exe"))
        self.assertTrue(helper.is_file(), f"not built: {helper}")
        for mode in ["byte", "message"]:
            with self.subTest(mode):
                result = subprocess.run(["wine", str(helper), mode,
                                         windows_path(PROGRAM_DIR / "alttopc.exe"), "DEST.BIN"],
                                        cwd=self.folder, input=data, capture_output=True,
                                        env=ENVIRONMENT, timeout=60)
                self.assert_run(result, TRANSLATED)
                self.assertEqual((self.folder / "DEST.BIN").read_bytes(),
                                 translate("alttopc", data))

    def test_read_only_destination_keeps_its_contents(self):
        (self.folder / "SOURCE.BIN").write_bytes(sample(100))
        destination = self.folder / "DEST.BIN"
        destination.write_bytes(OLD)
        destination.chmod(0o444)
        self.assert_run(self.run_as_user("alttopc", "SOURCE.BIN", "DEST.BIN"), FILE_FAILURE,
                        DESTINATION_CANNOT_BE_OPENED)
        self.assertEqual(destination.read_bytes(), OLD)

    def test_a_hidden_or_system_destination_is_refused_and_kept(self):
        # As Windows refuses to create a hidden or system file anew over it.
        (self.folder / "SOURCE.BIN").write_bytes(sample(100))
        for attribute in ["+h", "+s"]:
            with self.subTest(attribute):
                destination = self.folder / f"DEST{attribute[1]}.BIN"
                destination.write_bytes(OLD)
                subprocess.run(["wine", "cmd", "/c", "attrib", attribute, destination.name],
                               cwd=self.folder, env=ENVIRONMENT, capture_output=True, timeout=60,
                               check=True)
                self.assert_run(self.run_program("alttopc", "SOURCE.BIN", destination.name),
                                FILE_FAILURE, DESTINATION_CANNOT_BE_OPENED)
                self.assertEqual(destination.read_bytes(), OLD)

    def test_full_disk_is_a_write_error(self):
        (self.folder / "SOURCE.BIN").write_bytes(sample(10000))
        self.assert_run(self.run_program("alttopc", "SOURCE.BIN", windows_path("/dev/full")),
                        FILE_FAILURE, WRITE_ERROR)

    def test_a_message_never_lands_in_the_source(self):
        data = sample(5000)
        (self.folder / "SOURCE.BIN").write_bytes(data)
        with open(self.folder / "SOURCE.BIN", "ab") as output:
            result = self.run_program("alttopc", "SOURCE.BIN", "SOURCE.BIN", stdout=output,
                                      stderr=subprocess.PIPE)
        self.assertEqual((result.returncode, result.stderr), (FILE_FAILURE, SAME_FILE))
        self.assertEqual((self.folder / "SOURCE.BIN").read_bytes(), data)

    def test_no_message_when_both_standard_handles_are_files_of_the_run(self):
        # `alttopc a a >> a 2>&1` and `alttopc missing b > b 2>&1`
        data = sample(5000)
        (self.folder / "SOURCE.BIN").write_bytes(data)
        for args, name, mode, before in [(["SOURCE.BIN", "SOURCE.BIN"], "SOURCE.BIN", "ab", data),
                                         (["MISSING.BIN", "DEST.BIN"], "DEST.BIN", "wb", b"")]:
            with self.subTest(args):
                # Wine's own failure to start the program lands in the file:
                # the file is made again and the program run again.
                for _ in range(3):
                    with open(self.folder / name, "wb") as output:
                        output.write(before)
                    with open(self.folder / name, mode) as output:
                        result = self.run_program("alttopc", *args, stdout=output,
                                                  stderr=output)
                    if WINE_COULD_NOT_START not in (self.folder / name).read_bytes():
                        break
                self.assertEqual(result.returncode, FILE_FAILURE)
                self.assertEqual((self.folder / name).read_bytes(), before)


# Two fresh tmpfs mounts as drives D: and E:, seen in this mount namespace
# only; the first file of each has inode 2, so only the volume tells them
# apart. A wine server of the namespace's own sees the mounts: its folder
# (/tmp/.wine-UID, or the one that Debian's wine names in the prefix) is made
# fresh, and the prefix's drive letters are a copy with the two added.
TWO_VOLUMES_SCRIPT = r"""
set -e
mkdir "$1/a" "$1/b" "$1/drives"
mount -t tmpfs none "$1/a"
mount -t tmpfs none "$1/b"
server="/tmp/.wine-$(id -u)"
[ -f "$WINEPREFIX/wineserver" ] && server="${TMPDIR:-/tmp}/$(cat "$WINEPREFIX/wineserver")"
mkdir -p "$server"
mount -t tmpfs -o mode=0700 none "$server"
cp -a "$WINEPREFIX/dosdevices/." "$1/drives/"
ln -s "$1/a" "$1/drives/d:"
ln -s "$1/b" "$1/drives/e:"
mount --bind "$1/drives" "$WINEPREFIX/dosdevices"
cat "$2" > "$1/a/f"
echo old > "$1/b/f"
[ "$(stat -c %i "$1/a/f")" = "$(stat -c %i "$1/b/f")" ] || { echo "inodes differ"; exit 1; }
wine "$0" 'D:\f' 'E:\f' && echo "$?" || echo "$?"
cat "$1/b/f" > "$3"
wine "$0" 'D:\f' "Z:$(echo "$1/a/f" | tr / '\\')" && echo "$?" || echo "$?"
wineserver -k || true
"""


class TwoVolumes(WindowsTest):
    def test_the_same_index_on_another_volume_is_another_file(self):
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("mounting needs root and unshare: not run")
        data = sample(3000)
        (self.folder / "data").write_bytes(data)
        result = subprocess.run(["unshare", "-m", "sh", "-c", TWO_VOLUMES_SCRIPT,
                                 str(PROGRAM_DIR / "alttopc.exe"), str(self.folder),
                                 str(self.folder / "data"), str(self.folder / "translated")],
                                capture_output=True, env=ENVIRONMENT, timeout=120)
        # The same file by its drive and by Z: is still refused.
        self.assertEqual(result.stdout, b"0\n" + SAME_FILE + b"1\n", result.stderr)
        self.assertEqual((self.folder / "translated").read_bytes(), translate("alttopc", data))


# A FUSE view of a folder (bindfs), seen in this mount namespace only, by a
# wine server of its own as in TWO_VOLUMES_SCRIPT: wine shows its files on
# another volume with the same IDs, sizes and times.
FUSE_SCRIPT = r"""
set -e
cd "$1"
server="/tmp/.wine-$(id -u)"
[ -f "$WINEPREFIX/wineserver" ] && server="${TMPDIR:-/tmp}/$(cat "$WINEPREFIX/wineserver")"
mkdir -p "$server" orig view
mount -t tmpfs -o mode=0700 none "$server"
cat "$2" > orig/f
cat "$2" > orig/g
bindfs --no-allow-other orig view
for names in "view/f orig/f" "orig/f view/f"; do
    wine "$0" $names && echo " $?" || echo " $?"
    cmp -s orig/f "$2" && echo kept
done
wine "$0" missing view/b > orig/b 2> message && echo "$?" || echo "$?"
[ ! -s orig/b ] && cat message
wine "$0" view/g orig/h && echo "$?" || echo "$?"
wineserver -k || true
fusermount3 -u view
"""


class FuseView(WindowsTest):
    def test_the_same_file_through_a_fuse_view_is_refused(self):
        needs_a_fuse_mount(self)
        data = sample(300000)
        (self.folder / "data").write_bytes(data)
        result = subprocess.run(["unshare", "-m", "sh", "-c", FUSE_SCRIPT,
                                 str(PROGRAM_DIR / "alttopc.exe"), str(self.folder),
                                 str(self.folder / "data")],
                                capture_output=True, env=ENVIRONMENT, timeout=120)
        self.assertEqual(result.stdout, (SAME_FILE + b" 1\nkept\n") * 2 + b"1\n" +
                         SOURCE_CANNOT_BE_OPENED + b"0\n", result.stderr)
        self.assertEqual((self.folder / "orig" / "h").read_bytes(), translate("alttopc", data))


# An overlay's copied-up file, whose name in the overlay shows the lower
# file's inode with the upper file's bytes; then two copies of one file
# system image, mounted side by side (their files of one inode, size and
# times), the second also through a FUSE view. A wine server of the
# namespace's own, as in FUSE_SCRIPT. $3 and $4 are the two images' loop
# devices.
VIEWS_SCRIPT = r"""
set -e
cd "$1"
server="/tmp/.wine-$(id -u)"
[ -f "$WINEPREFIX/wineserver" ] && server="${TMPDIR:-/tmp}/$(cat "$WINEPREFIX/wineserver")"
mkdir -p "$server" lower upper work merged live backup view
mount -t tmpfs -o mode=0700 none "$server"
cat "$2" > lower/f
mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=work merged
chmod 600 merged/f
for names in "merged/f upper/f" "upper/f merged/f"; do
    wine "$0" $names && echo " $?" || echo " $?"
    cmp -s upper/f "$2" && echo kept
done
mount "$3" live; mount "$4" backup
bindfs --no-allow-other backup view
wine "$0" live/data backup/data && echo "$?" || echo "$?"
cat backup/data > "$1/beside"
cat "$2" > backup/data
wine "$0" live/data view/data && echo "$?" || echo "$?"
cat backup/data > "$1/through the view"
wineserver -k || true
fusermount3 -u view
"""


class Views(WindowsTest):
    def test_a_copied_up_file_is_refused_and_copies_of_an_image_are_two_files(self):
        needs_a_fuse_mount(self)
        data = sample(5000)
        (self.folder / "data").write_bytes(data)
        devices = two_copies_of_an_image(self, self.folder, data)
        result = subprocess.run(["unshare", "-m", "sh", "-c", VIEWS_SCRIPT,
                                 str(PROGRAM_DIR / "alttopc.exe"), str(self.folder),
                                 str(self.folder / "data"), *devices],
                                capture_output=True, env=ENVIRONMENT, timeout=180)
        self.assertEqual(result.stdout, (SAME_FILE + b" 1\nkept\n") * 2 + b"0\n0\n",
                         result.stderr)
        for name in ["beside", "through the view"]:
            self.assertEqual((self.folder / name).read_bytes(), translate("alttopc", data))


class ClosedStandardOutput(WindowsTest):
    def test_the_message_goes_to_standard_error(self):
        executable = PROGRAM_DIR / "alttopc.exe"
        result = subprocess.run(["sh", "-c", 'exec wine "$0" missing dest >&-', str(executable)],
                                cwd=self.folder, env=ENVIRONMENT, capture_output=True, timeout=60)
        self.assertEqual((result.returncode, result.stderr),
                         (FILE_FAILURE, SOURCE_CANNOT_BE_OPENED))
        self.assertFalse((self.folder / "dest").exists())


class Races(WindowsTest):
    def test_a_destination_swapped_for_a_link_to_the_source_never_empties_it(self):
        # Another process turns the destination into a link to the source and
        # back while the program runs: whenever the program opens the link,
        # it must see the source in it.
        data = sample(20000)
        source, destination = self.folder / "SOURCE.BIN", self.folder / "DEST.BIN"
        source.write_bytes(data)
        stop = threading.Event()

        def swap():
            while not stop.is_set():
                for make in [lambda path: path.write_bytes(OLD),
                             lambda path: path.symlink_to("SOURCE.BIN")]:
                    make(self.folder / "NEW.BIN")
                    os.replace(self.folder / "NEW.BIN", destination)
                    time.sleep(0.0005)

        swapper = threading.Thread(target=swap, daemon=True)
        swapper.start()
        self.addCleanup(lambda: (stop.set(), swapper.join(timeout=10)))
        outcomes = {(TRANSLATED, b""): 0, (FILE_FAILURE, SAME_FILE): 0}
        # Run until the program has met both, the file and the link to the
        # source, however a busy machine spaces the swaps; the source must
        # come out of every run whole.
        for attempt in range(200):
            result = self.run_program("alttopc", "SOURCE.BIN", "DEST.BIN")
            self.assertEqual(source.read_bytes(), data, f"the source, after {attempt + 1} runs")
            self.assertIn((result.returncode, result.stdout), outcomes)
            outcomes[(result.returncode, result.stdout)] += 1
            if all(outcomes.values()):
                break
        self.assertTrue(all(outcomes.values()), f"the swaps never met the program: {outcomes}")


class Cmd(WindowsTest):
    """The programs as cmd.exe starts them from a batch file: its quoting and
    its redirections."""

    def test_batch_file(self):
        data = sample(6000)
        (self.folder / "my letter.alt").write_bytes(data)
        (self.folder / "SOURCE.BIN").write_bytes(data)
        for name in ["alttopc.exe", "pctoalt.exe"]:
            shutil.copy(PROGRAM_DIR / name, self.folder)
        (self.folder / "RUN.BAT").write_bytes(b"\r\n".join([
            b"@echo off",
            b'alttopc "my letter.alt" "%CD%\\my letter.pc" > first.txt',
            b">> first.txt echo %errorlevel%",
            b"alttopc SOURCE.BIN .\\source.bin >> SOURCE.BIN 2> second.txt",
            b"> status.txt echo %errorlevel%",
            b"pctoalt > third.txt",
            b">> third.txt echo %errorlevel%",
            b"alttopc SOURCE.BIN fourth.bin > fourth.bin",
            b"> status4.txt echo %errorlevel%", b""]))
        # cmd ends with the last ERRORLEVEL, here the usage's 2; the files tell.
        subprocess.run(["wine", "cmd", "/c", "RUN.BAT"], cwd=self.folder, capture_output=True,
                       env=ENVIRONMENT, timeout=60)
        self.assertEqual((self.folder / "first.txt").read_bytes(), b"0\r\n")
        self.assertEqual((self.folder / "my letter.pc").read_bytes(), translate("alttopc", data))
        self.assertEqual((self.folder / "SOURCE.BIN").read_bytes(), data)
        self.assertEqual((self.folder / "second.txt").read_bytes(), SAME_FILE)
        self.assertEqual((self.folder / "status.txt").read_bytes(), b"1\r\n")
        self.assertEqual((self.folder / "third.txt").read_bytes(), usage("pctoalt") + b"2\r\n")
        # cmd holds the destination open as standard output, as the shell
        # does on a POSIX host: the translation goes into it all the same.
        self.assertEqual((self.folder / "status4.txt").read_bytes(), b"0\r\n")
        self.assertEqual((self.folder / "fourth.bin").read_bytes(), translate("alttopc", data))


class Altguess(WindowsTest):
    def test_each_file_s_set_under_wine(self):
        (self.folder / "letter.pc").write_bytes("Où est la fenêtre? Le garçon a déjà mangé.\r\n".encode("cp437"))
        (self.folder / "caf\u00e9 notes.txt").write_bytes("Où est la fenêtre?\n".encode())
        made = self.run_program("altguess", "letter.pc", "caf\u00e9 notes.txt", "missing")
        self.assertEqual(made.returncode, 1)
        self.assertEqual(made.stdout.decode().splitlines(),
                         ["letter.pc: pc  the PC set (French)", "caf\u00e9 notes.txt: utf-8  UTF-8 text"])
        # With the system's reason, as on POSIX.
        self.assertRegex(made.stderr.decode(), r"^altguess: missing: cannot be opened \(.+\)\r?\n$")
        self.assertEqual(self.run_program("altguess").returncode, 2)
        with open("/dev/full", "wb") as full:
            made = self.run_program("altguess", "letter.pc", stdout=full)
        self.assertEqual((made.returncode, made.stderr.decode().splitlines()),
                         (1, ["altguess: standard output cannot be written"]))

    def test_a_pattern_is_the_names_it_matches(self):
        # cmd hands `altguess mixed\*.txt` over as typed; a pattern that
        # matches nothing is a name that cannot be opened.
        (self.folder / "mixed").mkdir()
        (self.folder / "mixed" / "a.txt").write_bytes("Où est la fenêtre? Le garçon a déjà mangé.\r\n".encode("cp437"))
        (self.folder / "mixed" / "b.txt").write_bytes(b"plain\r\n")
        (self.folder / "mixed" / "c.dat").write_bytes(b"plain\r\n")
        made = self.run_program("altguess", "mixed\\*.txt")
        self.assertEqual((made.returncode, sorted(made.stdout.decode().splitlines())),
                         (0, ["mixed\\a.txt: pc  the PC set (French)",
                              "mixed\\b.txt: ascii  ASCII, the same text in every set"]),
                         made.stderr)
        made = self.run_program("altguess", "mixed\\*.zzz")
        self.assertEqual(made.returncode, 1)
        self.assertRegex(made.stderr.decode(),
                         r"^altguess: mixed\\\*\.zzz: cannot be opened \(.+\)\r?\n$")
        # The translators take the two names as given: a pattern is a name.
        made = self.run_program("alttopc", "mixed\\*.txt", "out.pc")
        self.assertEqual((made.returncode, made.stdout), (FILE_FAILURE, SOURCE_CANNOT_BE_OPENED))


class Console(WindowsTest):
    """A name beyond ASCII, written to a console, which shows text in its own
    code page: wine gives a program a console on a terminal (script's)."""

    def test_names_on_a_console_are_the_characters_they_are(self):
        self.assertIsNotNone(shutil.which("script"), "script (bsdutils) runs a program on a terminal")
        (self.folder / "old").mkdir()
        (self.folder / "old" / "café.txt").write_bytes(b"x\xe9y\n")
        for name, args, said in [("altguess", ["old/café.txt"], "old/café.txt: unsure"),
                                 ("altconv", ["old", "new"], "altconv: old/café.txt: left out: unsure")]:
            with self.subTest(name=name):
                shutil.copy(PROGRAM_DIR / f"{name}.exe", self.folder)
                command = " ".join(["wine", f"{name}.exe", *args])
                shown = subprocess.run(["script", "-qec", command, "/dev/null"], cwd=self.folder, env=ENVIRONMENT,
                                       stdin=subprocess.DEVNULL, capture_output=True, timeout=120).stdout
                self.assertIn(said.encode(), shown)


class Distribution(WindowsTest):
    def test_programs_import_only_system_dlls(self):
        for name in ["alttopc", "pctoalt", "altguess", "altconv"]:
            imports = subprocess.run([os.environ.get("OBJDUMP", "x86_64-w64-mingw32-objdump"), "-p",
                                      str(PROGRAM_DIR / f"{name}.exe")], capture_output=True,
                                     text=True, check=True).stdout
            dlls = {line.split(":")[1].strip().lower() for line in imports.splitlines()
                    if "DLL Name:" in line}
            self.assertIn("kernel32.dll", dlls, name)
            self.assertLessEqual(dlls, ALLOWED_DLLS, name)
            # Vista's and 8's calls are looked up at run time: imported, they
            # would keep the programs from loading on Windows XP.
            for call in ["GetFileInformationByHandleEx", "GetFinalPathNameByHandleW", "InitializeConditionVariable",
                         "GetTickCount64", "ReOpenFile"]:
                self.assertNotIn(call, imports, name)

    def test_zip_is_one_folder_for_windows_users(self):
        with zipfile.ZipFile(os.environ.get("WINDOWS_ZIP", "")) as package:
            files = {name: package.read(name) for name in package.namelist()
                     if not name.endswith("/")}
        folder = Path(os.environ.get("WINDOWS_ZIP", "")).stem + "/"
        samples = ["menu.alt", "menu.pc", "invoice.pc", "invoice.alt"]
        self.assertEqual(sorted(files), sorted(folder + name for name in [
            "LICENSE.txt", "README.txt", "alttopc.exe", "pctoalt.exe", "altguess.exe", "altconv.exe", "TABLES.TXT",
            "alternate.charmap", "alttopc.html", *(f"examples/{sample}" for sample in samples)]))
        for name in ["alttopc.exe", "pctoalt.exe", "altguess.exe", "altconv.exe"]:
            self.assertEqual(files[folder + name], (PROGRAM_DIR / name).read_bytes())
        for name in ["README.txt", "LICENSE.txt", "TABLES.TXT"]:
            text = files[folder + name]
            self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), name)
            self.assertGreater(text.count(b"\r\n"), 10, name)
            self.assertLessEqual(max(len(line) for line in text.decode().split("\r\n")), 79, name)
        # Notepad on older Windows reads UTF-8 as such only after its mark.
        self.assertTrue(files[folder + "TABLES.TXT"].startswith(b"\xef\xbb\xbf"))
        readme = files[folder + "README.txt"].decode("ascii")
        self.assertIn("cd /d C:\\" + folder[:-1] + "\r\n", readme)
        for foreign in ["cmake", "apt-get", "/dev/std", "scripts/", "sudo", "```", "@"]:
            self.assertNotIn(foreign, readme, "the Windows readme is for Windows users")
        self.assertIn("version 1.0.0", readme)


def readme_lines(*lines):
    """Lines of the Windows readme's examples, as the readme shows them."""
    readme = (PROJECT_DIR / "docs" / "README-windows.txt").read_text()
    for line in lines:
        assert "    " + line + "\n" in readme, f"the Windows readme does not show: {line}"
    return [line.encode() for line in lines]


PROJECT_DIR = Path(__file__).resolve().parents[2]


class Recipes(WindowsTest):
    """The Windows readme's examples, run in wine's cmd."""

    def run_batch(self, lines):
        for name in ["alttopc.exe", "pctoalt.exe"]:
            shutil.copy(PROGRAM_DIR / name, self.folder)
        (self.folder / "RECIPE.BAT").write_bytes(b"@echo off\r\n" + b"\r\n".join(lines) +
                                                  b"\r\n> status.txt echo %errorlevel%\r\n")
        self.batch_output = subprocess.run(["wine", "cmd", "/c", "RECIPE.BAT"], cwd=self.folder,
                                           capture_output=True, env=ENVIRONMENT,
                                           timeout=120).stdout
        return (self.folder / "status.txt").read_bytes()

    def test_a_whole_folder(self):
        files = {"letter one.alt": sample(5000), "MENU.alt": sample(300, seed=3),
                 "notes.alt": b""}
        for name, data in files.items():
            (self.folder / name).write_bytes(data)
        (self.folder / "pc").mkdir()
        (self.folder / "pc" / "broken.pc").mkdir()
        (self.folder / "broken.alt").write_bytes(b"x")
        lines = readme_lines(
            "mkdir pc", "for %%f in (*.alt) do (", '    alttopc "%%f" "pc\\%%~nf.pc"',
            "    if errorlevel 1 echo not translated: %%f", ")")
        self.run_batch(lines)
        self.assertEqual(self.batch_output.replace(b"\r\n", b"\n"),
                         DESTINATION_CANNOT_BE_OPENED.replace(b"\r\n", b"\n") +
                         b"not translated: broken.alt\n")
        self.assertEqual(sorted(p.name for p in (self.folder / "pc").iterdir()),
                         sorted([name[:-4] + ".pc" for name in files] + ["broken.pc"]))
        for name, data in files.items():
            self.assertEqual((self.folder / "pc" / (name[:-4] + ".pc")).read_bytes(),
                             translate("alttopc", data), name)

    def test_the_folder_loop_typed_at_the_prompt(self):
        # As the readme tells it: one % each, on one line, typed at cmd's prompt.
        lines = readme_lines("for %%f in (*.alt) do (", '    alttopc "%%f" "pc\\%%~nf.pc"',
                             "    if errorlevel 1 echo not translated: %%f", ")")
        line = (lines[0] + lines[1].strip() + b" & " + lines[2].strip() + b")").replace(b"%%", b"%")
        for name in ["alttopc.exe", "pctoalt.exe"]:
            shutil.copy(PROGRAM_DIR / name, self.folder)
        (self.folder / "a.alt").write_bytes(sample(300))
        (self.folder / "broken.alt").write_bytes(b"x")
        (self.folder / "pc" / "broken.pc").mkdir(parents=True)
        result = subprocess.run(["wine", "cmd"], input=line + b"\r\nexit\r\n", cwd=self.folder,
                                capture_output=True, env=ENVIRONMENT, timeout=120)
        self.assertIn(b"\nnot translated: broken.alt\r\n", result.stdout)
        self.assertNotIn(b"not translated: a.alt", result.stdout)
        self.assertEqual((self.folder / "pc" / "a.pc").read_bytes(), translate("alttopc", sample(300)))

    def test_a_whole_folder_by_altconv(self):
        text = "Où est la fenêtre? Le garçon a déjà mangé sa crème près de l'église.\r\n"
        files = {"letter.txt": translate("pctoalt", text.encode("cp437")), "sub\\menu.txt": text.encode("cp437"),
                 "notes.txt": text.encode()}
        for name, data in files.items():
            (self.folder / "old" / name.replace("\\", "/")).parent.mkdir(parents=True, exist_ok=True)
            (self.folder / "old" / name.replace("\\", "/")).write_bytes(data)
        shutil.copy(PROGRAM_DIR / "altconv.exe", self.folder)
        self.assertEqual(self.run_batch(readme_lines("altconv old new", "altconv -t pc old new-pc")), b"0\r\n")
        self.assertEqual(self.batch_output, b"2 converted, 1 copied as they were, 0 left out\r\n"
                                            b"2 converted, 1 copied as they were, 0 left out\r\n")
        for name in files:
            with self.subTest(name=name):
                path = name.replace("\\", "/")
                self.assertEqual((self.folder / "new" / path).read_bytes(), text.encode())
                self.assertEqual((self.folder / "new-pc" / path).read_bytes(), text.encode("cp437"))

    def test_a_mixed_folder_each_file_s_set(self):
        text = "Où est la fenêtre? Le garçon a déjà mangé sa crème près de l'église.\r\n"
        (self.folder / "mixed").mkdir()
        # The French letters of the text are in both sets.
        alternate = translate("pctoalt", text.encode("cp437"))
        files = {"letter.txt": alternate, "menu.txt": text.encode("cp437"), "notes.txt": text.encode()}
        for name, data in files.items():
            (self.folder / "mixed" / name).write_bytes(data)
        shutil.copy(PROGRAM_DIR / "altguess.exe", self.folder)
        lines = readme_lines('for %%f in (mixed\\*) do altguess "%%f"')
        self.run_batch(lines)
        self.assertEqual(self.batch_output.decode().splitlines(),
                         ["mixed\\letter.txt: alternate  the alternate set (French)",
                          "mixed\\menu.txt: pc  the PC set (French)", "mixed\\notes.txt: utf-8  UTF-8 text"])

    def test_an_older_translation_is_kept_until_the_new_one_is_whole(self):
        data = sample(9000)
        (self.folder / "letter.alt").write_bytes(data)
        (self.folder / "letter.pc").write_bytes(b"older")
        line = readme_lines("alttopc letter.alt letter.pc.new",
                            "if not errorlevel 1 move /y letter.pc.new letter.pc")
        # A failure leaves the older file as it was.
        (self.folder / "letter.pc.new").mkdir()
        self.run_batch(line)
        self.assertEqual((self.folder / "letter.pc").read_bytes(), b"older")
        (self.folder / "letter.pc.new").rmdir()
        self.assertEqual(self.run_batch(line), b"0\r\n")
        self.assertEqual((self.folder / "letter.pc").read_bytes(), translate("alttopc", data))
        self.assertFalse((self.folder / "letter.pc.new").exists())

    def test_from_another_folder_through_cd_or_the_path(self):
        # Elsewhere cmd does not find the programs: 9009.
        programs = self.folder / "alttopc"
        programs.mkdir()
        for name in ["alttopc.exe", "pctoalt.exe"]:
            shutil.copy(PROGRAM_DIR / name, programs)
        files = self.folder / "files"
        files.mkdir()
        (files / "letter.alt").write_bytes(b"x")
        folder = windows_path(programs)
        # The zip's own folder, which the build fills in.
        named = b"C:\\@WINDOWS_FOLDER@"
        cd, path = readme_lines("cd /d C:\\@WINDOWS_FOLDER@", "set PATH=%PATH%;C:\\@WINDOWS_FOLDER@")
        cases = [([b"alttopc letter.alt letter.pc"], b"9009\r\n"),
                 ([path.replace(named, folder.encode()), b"alttopc letter.alt letter.pc"],
                  b"0\r\n")]
        for lines, status in cases:
            with self.subTest(lines[0]):
                batch = b"@echo off\r\n" + b"\r\n".join(lines) + b"\r\n> status.txt echo %errorlevel%\r\n"
                (files / "RECIPE.BAT").write_bytes(batch)
                subprocess.run(["wine", "cmd", "/c", "RECIPE.BAT"], cwd=files, capture_output=True,
                               env=ENVIRONMENT, timeout=120)
                self.assertEqual((files / "status.txt").read_bytes(), status)
        self.assertEqual((files / "letter.pc").read_bytes(), translate("alttopc", b"x"))
        letter = windows_path(files / "letter.alt").encode()
        (files / "RECIPE.BAT").write_bytes(
            b"@echo off\r\n" + cd.replace(named, folder.encode()) + b"\r\nalttopc " + letter +
            b" " + letter[:-4] + b".from-there.pc\r\n")
        subprocess.run(["wine", "cmd", "/c", "RECIPE.BAT"], cwd=files, capture_output=True,
                       env=ENVIRONMENT, timeout=120)
        self.assertEqual((files / "letter.from-there.pc").read_bytes(), translate("alttopc", b"x"))

    def test_the_status_in_a_batch_file(self):
        (self.folder / "old.alt").write_bytes(b"x")
        lines = readme_lines("alttopc old.alt new.pc", "if errorlevel 1 echo old.alt was not translated")
        self.assertEqual(self.run_batch([*lines, b"alttopc missing.alt new.pc > NUL", lines[1]]), b"1\r\n")
        self.assertEqual((self.folder / "new.pc").read_bytes(), translate("alttopc", b"x"))


if __name__ == "__main__":
    unittest.main()
