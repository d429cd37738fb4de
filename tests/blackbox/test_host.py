"""The host programs, run as a user runs them, on real files, pipes and devices."""

import errno
import os
import resource
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

from cases import (DESTINATION_CANNOT_BE_OPENED, FILE_FAILURE, OLD, READ_ERROR, SAME_FILE,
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

    def test_a_source_that_fails_to_read_is_a_read_error(self):
        # Linux opens this file but fails every read at offset 0.
        self.assert_run(self.run_program("alttopc", "/proc/self/mem", "dest"), FILE_FAILURE,
                        READ_ERROR)
        self.assertEqual((self.folder / "dest").read_bytes(), b"")

    def test_empty_name_cannot_be_opened(self):
        self.assert_run(self.run_program("alttopc", "", "dest"), FILE_FAILURE,
                        SOURCE_CANNOT_BE_OPENED)
        self.assertFalse((self.folder / "dest").exists())

    def test_pipeline_through_standard_input_and_output(self):
        data = sample(20000)
        result = self.run_program("alttopc", "/dev/stdin", "/dev/stdout", input=data)
        self.assert_run(result, TRANSLATED, translate("alttopc", data))


def shell(command, program_name, *args, folder, **options):
    """Runs the program through sh, so that its redirections are the shell's own."""
    return subprocess.run(["sh", "-c", command, program(program_name), *args], cwd=folder,
                          capture_output=True, timeout=60, **options)


class StandardStreams(HostTest):
    """The names of the standard streams are the streams the shell opened, as they are."""

    data = sample(10000)

    def setUp(self):
        super().setUp()
        (self.folder / "source").write_bytes(self.data)

    def test_appending_to_standard_output_keeps_what_was_there(self):
        for name, stream in [("/dev/stdout", 1), ("/dev/fd/1", 1), ("/dev/stderr", 2),
                             ("/dev/fd/2", 2)]:
            with self.subTest(name):
                (self.folder / "log").write_bytes(b"kept\n")
                result = shell(f'exec "$0" source "$1" {stream}>> log', "alttopc", name,
                               folder=self.folder)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (TRANSLATED, b"", b""))
                self.assertEqual((self.folder / "log").read_bytes(),
                                 b"kept\n" + translate("alttopc", self.data))

    def test_standard_output_opened_for_update_is_not_emptied(self):
        old = OLD * 3
        (self.folder / "file").write_bytes(old)
        result = shell('exec "$0" source /dev/stdout 1<> file', "pctoalt", folder=self.folder)
        self.assertEqual(result.returncode, TRANSLATED)
        translated = translate("pctoalt", self.data)
        self.assertEqual((self.folder / "file").read_bytes(), translated + old[len(translated):])

    def test_standard_input_read_part_way_keeps_its_offset(self):
        for name in ["/dev/stdin", "/dev/fd/0"]:
            with self.subTest(name), open(self.folder / "source", "rb") as source:
                source.seek(1000)
                result = self.run_program("alttopc", name, "dest", stdin=source)
                self.assert_run(result, TRANSLATED)
                self.assertEqual(os.lseek(source.fileno(), 0, os.SEEK_CUR), len(self.data))
                self.assertEqual((self.folder / "dest").read_bytes(),
                                 translate("alttopc", self.data[1000:]))

    def test_a_folder_as_standard_input_cannot_be_opened(self):
        result = shell('exec "$0" /dev/stdin dest < .', "alttopc", folder=self.folder)
        self.assertEqual((result.returncode, result.stdout), (FILE_FAILURE, SOURCE_CANNOT_BE_OPENED))
        self.assertFalse((self.folder / "dest").exists())


class MessagesStayOutOfTheFiles(HostTest):
    """A message on standard output must not land in the source or the destination."""

    def test_messages_go_to_standard_error_when_standard_output_is_a_file_of_the_run(self):
        data = sample(5000)
        (self.folder / "folder").mkdir()
        for command, message, file, before in [
                ('"$0" f /dev/stdout >> f', SAME_FILE, "f", data),
                ('"$0" f /dev/stdout 1<> f', SAME_FILE, "f", data),
                ('"$0" folder /dev/stdout > out', SOURCE_CANNOT_BE_OPENED, "out", None),
                ('"$0" missing f >> f', SOURCE_CANNOT_BE_OPENED, "f", data),
                ('"$0" f /dev/full >> f', WRITE_ERROR, "f", data),
                ('"$0" missing /dev/stdout', SOURCE_CANNOT_BE_OPENED, None, None)]:
            with self.subTest(command):
                if before is not None:
                    (self.folder / file).write_bytes(before)
                result = shell(command, "alttopc", folder=self.folder)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (FILE_FAILURE, b"", message))
                if file:
                    self.assertEqual((self.folder / file).read_bytes(), before or b"")

    def test_elsewhere_messages_stay_on_standard_output(self):
        result = shell('"$0" missing dest > log', "alttopc", folder=self.folder)
        self.assertEqual((result.returncode, result.stderr), (FILE_FAILURE, b""))
        self.assertEqual((self.folder / "log").read_bytes(), SOURCE_CANNOT_BE_OPENED)


class Limits(HostTest):
    def test_file_size_limit_is_a_write_error(self):
        data = sample(300000)
        (self.folder / "source").write_bytes(data)
        limit = 100 * 1024 + 10
        result = self.run_program("pctoalt", "source", "dest", preexec_fn=lambda: resource.setrlimit(
            resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY)))
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (FILE_FAILURE, WRITE_ERROR, b""))
        self.assertEqual((self.folder / "dest").read_bytes(),
                         translate("pctoalt", data[:limit]))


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


def open_fifo_for_writing(fifo, timeout=30):
    """Waits for the program to open the FIFO, but not for ever: it may not start at all."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            descriptor = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            os.set_blocking(descriptor, True)
            return open(descriptor, "wb")
        except OSError as error:
            if error.errno != errno.ENXIO or time.monotonic() > deadline:
                raise
            time.sleep(0.01)


def start_fifo_writer(fifo, data):
    writer = threading.Thread(target=lambda: feed_slowly(open_fifo_for_writing(fifo), data),
                              daemon=True)
    writer.start()
    return writer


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
        writer = start_fifo_writer(fifo, self.data)
        result = self.run_program("alttopc", "fifo", "dest")
        writer.join(timeout=60)
        self.assert_run(result, TRANSLATED)
        self.assertEqual((self.folder / "dest").read_bytes(), translate("alttopc", self.data))


class Signals(HostTest):
    def test_stopped_and_continued_many_times_loses_nothing(self):
        data = sample(200000)
        fifo = self.folder / "fifo"
        os.mkfifo(fifo)
        process = subprocess.Popen([program("alttopc"), "fifo", "dest"], cwd=self.folder,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        writer = start_fifo_writer(fifo, data)
        deadline = time.monotonic() + 60
        while writer.is_alive() and time.monotonic() < deadline:
            process.send_signal(signal.SIGSTOP)
            time.sleep(0.002)
            process.send_signal(signal.SIGCONT)
            time.sleep(0.002)
        writer.join(timeout=60)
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
        data = sample(9000)
        (self.folder / "source").write_bytes(data)
        for closed in ["<&-", ">&-", "<&- >&- 2>&-"]:
            with self.subTest(closed):
                closing = ["sh", "-c", f'exec "$0" "$@" {closed}', program("alttopc")]
                # A failure after the destination is created: its message must
                # not land in the destination.
                result = subprocess.run([*closing, "/proc/self/mem", "dest"], cwd=self.folder,
                                        timeout=60)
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

    @unittest.skipIf(os.environ.get("ALTTOPC_SANITIZED") == "ON", "sanitizers bring their own")
    def test_no_static_constructor_runs_but_the_c_start_files_own(self):
        for name in ["alttopc", "pctoalt"]:
            dump = subprocess.run(["objdump", "-s", "-j", ".init_array", program(name)],
                                  capture_output=True, text=True, check=True).stdout
            words = dump.split("Contents of section .init_array:")[1].split()
            self.assertEqual(len(words), 4, f"{name}: one 8-byte entry, got {dump}")
            entry = int.from_bytes(bytes.fromhex(words[1] + words[2]), "little")
            symbols = subprocess.run(["nm", program(name)], capture_output=True, text=True,
                                     check=True).stdout.split("\n")
            self.assertIn(f"{entry:016x} t frame_dummy", symbols, name)


if __name__ == "__main__":
    unittest.main()
