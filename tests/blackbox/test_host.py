"""The host programs, run as a user runs them, on real files, pipes and devices."""

import os
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

from cases import (DIRECTORY, FILE_FAILURE, READ_ERROR, SAME_FILE, SOURCE_CANNOT_BE_OPENED,
                   TRANSLATED, WRITE_ERROR, check_after, sample, set_up, shared_cases, translate)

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
        process = subprocess.Popen([program("pctoalt"), "/dev/stdin", "dest"], cwd=self.folder,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        feed_slowly(process.stdin, self.data)
        stdout, stderr = process.stdout.read(), process.stderr.read()
        process.wait(timeout=60)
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


class Example(HostTest):
    def test_shipped_sample_translates_as_shipped(self):
        examples = Path(__file__).resolve().parents[2] / "examples"
        self.assert_run(self.run_program("alttopc", str(examples / "menu.alt"), "menu.pc"),
                        TRANSLATED)
        self.assertEqual((self.folder / "menu.pc").read_bytes(),
                         (examples / "menu.pc").read_bytes())


class StartUp(HostTest):
    def test_closed_standard_output_is_not_taken_for_the_destination(self):
        (self.folder / "folder").mkdir()
        result = subprocess.run(["sh", "-c", 'exec "$0" "$@" <&- >&- 2>&-', program("alttopc"),
                                 "folder", "dest"], cwd=self.folder, timeout=60)
        self.assertEqual(result.returncode, FILE_FAILURE)
        self.assertEqual((self.folder / "dest").read_bytes(), b"", "no message in the file")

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
