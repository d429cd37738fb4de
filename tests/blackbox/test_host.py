"""The host programs, run as a user runs them, on real files, pipes and devices."""

import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

from cases import (DESTINATION_CANNOT_BE_OPENED, FILE_FAILURE, READ_ERROR, SAME_FILE,
                   SOURCE_CANNOT_BE_OPENED, TRANSLATED, WRITE_ERROR, check_after, sample, set_up,
                   shared_cases, translate)

PROGRAM_DIR = Path(os.environ.get("PROGRAM_DIR", Path(__file__).resolve().parents[2] / "build"))


def program(name):
    return str(PROGRAM_DIR / name)


class HostTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.folder = Path(scratch.name)

    def run_program(self, name, *args, **options):
        result = subprocess.run([program(name), *args], cwd=self.folder, capture_output=True,
                                timeout=60, **options)
        self.assertEqual(result.stderr, b"", "nothing goes to standard error")
        return result

    def assert_run(self, result, status, output=b""):
        self.assertEqual((result.returncode, result.stdout), (status, output))


class SharedCases(HostTest):
    def test_shared_cases(self):
        for case in shared_cases():
            with self.subTest(case.name):
                self.setUp()
                set_up(case, self.folder)
                result = self.run_program(case.program, *case.args)
                self.assert_run(result, case.status, case.output)
                check_after(self, case, self.folder)


class SameFile(HostTest):
    """Creating the destination would empty the source before it is read."""

    def test_other_paths_to_the_source_are_refused(self):
        data = sample(9000)
        source = self.folder / "source"
        source.write_bytes(data)
        os.link(source, self.folder / "hard link")
        os.symlink("source", self.folder / "symbolic link")
        for destination in ["./source", str(source), "hard link", "symbolic link",
                            "../" + self.folder.name + "/source"]:
            with self.subTest(destination):
                self.assert_run(self.run_program("alttopc", "source", destination),
                                FILE_FAILURE, SAME_FILE)
                self.assertEqual(source.read_bytes(), data)

    def test_a_link_as_source_is_refused_too(self):
        (self.folder / "file").write_bytes(b"abc")
        os.symlink("file", self.folder / "link")
        self.assert_run(self.run_program("pctoalt", "link", "file"), FILE_FAILURE, SAME_FILE)
        self.assertEqual((self.folder / "file").read_bytes(), b"abc")

    def test_devices_are_never_refused(self):
        self.assert_run(self.run_program("alttopc", "/dev/null", "/dev/null"), TRANSLATED)


class Devices(HostTest):
    def test_full_disk_is_a_write_error(self):
        (self.folder / "source").write_bytes(sample(10000))
        self.assert_run(self.run_program("alttopc", "source", "/dev/full"), FILE_FAILURE,
                        WRITE_ERROR)

    def test_folder_as_source_is_a_read_error(self):
        (self.folder / "folder").mkdir()
        self.assert_run(self.run_program("alttopc", "folder", "dest"), FILE_FAILURE, READ_ERROR)
        self.assertEqual((self.folder / "dest").read_bytes(), b"")

    def test_empty_name_cannot_be_opened(self):
        self.assert_run(self.run_program("alttopc", "", "dest"), FILE_FAILURE,
                        SOURCE_CANNOT_BE_OPENED)
        self.assertFalse((self.folder / "dest").exists())

    def test_pipeline_through_standard_input_and_output(self):
        data = sample(20000)
        result = self.run_program("alttopc", "/dev/stdin", "/dev/stdout", input=data)
        self.assert_run(result, TRANSLATED, translate("alttopc", data))


def feed_slowly(out, data):
    """Writes in uneven pieces with pauses, so that reads come back short."""
    offset = 0
    for piece in [1, 4095, 100, 4096, 7000, 3] * 4:
        out.write(data[offset:offset + piece])
        out.flush()
        offset += piece
        time.sleep(0.005)
    out.write(data[offset:])
    out.close()


class SlowSources(HostTest):
    data = sample(80000)

    def test_slow_pipe_loses_nothing(self):
        with subprocess.Popen([program("pctoalt"), "/dev/stdin", "dest"], cwd=self.folder,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE) as process:
            feed_slowly(process.stdin, self.data)
            stdout, stderr = process.stdout.read(), process.stderr.read()
        self.assertEqual((process.returncode, stdout, stderr), (TRANSLATED, b"", b""))
        self.assertEqual((self.folder / "dest").read_bytes(), translate("pctoalt", self.data))

    def test_fifo_loses_nothing(self):
        fifo = self.folder / "fifo"
        os.mkfifo(fifo)
        writer = threading.Thread(target=lambda: feed_slowly(open(fifo, "wb"), self.data))
        writer.start()
        result = self.run_program("alttopc", "fifo", "dest")
        writer.join()
        self.assert_run(result, TRANSLATED)
        self.assertEqual((self.folder / "dest").read_bytes(), translate("alttopc", self.data))


class Signals(HostTest):
    def test_stopped_and_continued_many_times_loses_nothing(self):
        data = sample(200000)
        fifo = self.folder / "fifo"
        os.mkfifo(fifo)
        process = subprocess.Popen([program("alttopc"), "fifo", "dest"], cwd=self.folder,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        writer = threading.Thread(target=lambda: feed_slowly(open(fifo, "wb"), data))
        writer.start()
        while writer.is_alive():
            process.send_signal(signal.SIGSTOP)
            time.sleep(0.002)
            process.send_signal(signal.SIGCONT)
            time.sleep(0.002)
        writer.join()
        stdout, stderr = process.communicate(timeout=60)
        self.assertEqual((process.returncode, stdout, stderr), (TRANSLATED, b"", b""))
        self.assertEqual((self.folder / "dest").read_bytes(), translate("alttopc", data))

    def test_destination_pipe_closed_early_ends_the_run_by_sigpipe(self):
        data = sample(1 << 22)
        (self.folder / "source").write_bytes(data)
        process = subprocess.Popen([program("alttopc"), "source", "/dev/stdout"], cwd=self.folder,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        received = process.stdout.read(10000)
        process.stdout.close()
        process.wait(timeout=60)
        with process.stderr:
            self.assertEqual(process.stderr.read(), b"")
        self.assertEqual(process.returncode, -signal.SIGPIPE)
        self.assertEqual(received, translate("alttopc", data[:10000]))


def as_ordinary_user(argv):
    """Root reads and writes everything; the permission cases need a user who cannot."""
    if os.geteuid() != 0:
        return argv
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", *argv]


class Permissions(HostTest):
    def run_as_user(self, *args):
        # A copy of the program, as the build folder may be closed to that user.
        self.folder.chmod(0o777)
        copy = self.folder / "alttopc"
        shutil.copy(program("alttopc"), copy)
        result = subprocess.run(as_ordinary_user([str(copy), *args]), cwd=self.folder,
                                capture_output=True, timeout=60)
        self.assertEqual(result.stderr, b"")
        return result

    def test_unreadable_source(self):
        source = self.folder / "source"
        source.write_bytes(b"secret")
        source.chmod(0o000)
        self.assert_run(self.run_as_user("source", "dest"), FILE_FAILURE, SOURCE_CANNOT_BE_OPENED)
        self.assertFalse((self.folder / "dest").exists())

    def test_read_only_destination_keeps_its_contents(self):
        (self.folder / "source").write_bytes(sample(100))
        destination = self.folder / "dest"
        destination.write_bytes(b"keep me")
        destination.chmod(0o444)
        self.assert_run(self.run_as_user("source", "dest"), FILE_FAILURE,
                        DESTINATION_CANNOT_BE_OPENED)
        self.assertEqual(destination.read_bytes(), b"keep me")

    def test_destination_in_a_read_only_folder(self):
        (self.folder / "source").write_bytes(sample(100))
        (self.folder / "locked").mkdir(mode=0o555)
        self.assert_run(self.run_as_user("source", "locked/dest"), FILE_FAILURE,
                        DESTINATION_CANNOT_BE_OPENED)
        self.assertFalse((self.folder / "locked" / "dest").exists())


class Names(HostTest):
    def test_names_are_taken_whole(self):
        deep = self.folder.joinpath(*["folder with blanks " + "x" * 40] * 5)
        deep.mkdir(parents=True)
        long_name = "n" * 120 + " .txt"
        data = sample(5000)
        (deep / long_name).write_bytes(data)
        destination = deep / ("translated " + long_name)
        self.assertGreater(len(str(destination)), 200)
        self.assert_run(self.run_program("alttopc", str(deep / long_name), str(destination)),
                        TRANSLATED)
        self.assertEqual(destination.read_bytes(), translate("alttopc", data))


class Examples(HostTest):
    def test_shipped_samples_translate_as_shipped(self):
        examples = Path(__file__).resolve().parents[2] / "examples"
        for name, source, expected in [("alttopc", "menu.alt", "menu.pc"),
                                       ("pctoalt", "invoice.pc", "invoice.alt")]:
            with self.subTest(source):
                self.assert_run(self.run_program(name, str(examples / source), "out"), TRANSLATED)
                self.assertEqual((self.folder / "out").read_bytes(),
                                 (examples / expected).read_bytes())


class StartUp(HostTest):
    def test_closed_standard_descriptors_are_not_taken_for_files(self):
        (self.folder / "folder").mkdir()
        data = sample(9000)
        (self.folder / "source").write_bytes(data)
        for closed in ["<&-", ">&-", "<&- >&- 2>&-"]:
            with self.subTest(closed):
                closing = ["sh", "-c", f'exec "$0" "$@" {closed}', program("alttopc")]
                # A failure after the destination is created: its message must
                # not land in the destination.
                result = subprocess.run([*closing, "folder", "dest"], cwd=self.folder, timeout=60)
                self.assertEqual(result.returncode, FILE_FAILURE)
                self.assertEqual((self.folder / "dest").read_bytes(), b"")
                result = subprocess.run([*closing, "source", "dest"], cwd=self.folder, timeout=60)
                self.assertEqual(result.returncode, TRANSLATED)
                self.assertEqual((self.folder / "dest").read_bytes(), translate("alttopc", data))

    @unittest.skipIf(os.environ.get("ALTTOPC_SANITIZED") == "ON", "sanitizers bring their own")
    def test_only_the_c_library_is_loaded(self):
        for name in ["alttopc", "pctoalt"]:
            dynamic = subprocess.run(["readelf", "-d", program(name)], capture_output=True,
                                     text=True, check=True).stdout
            needed = {line.split("[")[1].rstrip("]") for line in dynamic.splitlines()
                      if "(NEEDED)" in line}
            self.assertEqual(needed, {"libc.so.6"}, name)


if __name__ == "__main__":
    unittest.main()
