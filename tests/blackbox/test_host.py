"""The host programs, run as a user runs them, on real files, pipes and devices."""

import errno
import os
import resource
import shlex
import shutil
import signal
import socket
import stat
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

from cases import (DESTINATION_CANNOT_BE_OPENED, FILE_FAILURE, OLD, READ_ERROR, SAME_FILE,
                   SOURCE_CANNOT_BE_OPENED, TRANSLATED, USAGE, WRITE_ERROR, check_after,
                   loop_device, needs_a_fuse_mount, sample, set_up, shared_cases, translate,
                   two_copies_of_an_image, usage)

PROGRAM_DIR = Path(os.environ.get("PROGRAM_DIR", Path(__file__).resolve().parents[2] / "build"))
# Programs built with the file identity of a POSIX system other than Linux,
# which cannot know a Linux overlay (tests/CMakeLists.txt).
PORTABLE_IDENTITY = os.environ.get("ALTTOPC_FILE_IDENTITY") == "portable"


def program(name):
    return str(PROGRAM_DIR / name)


class HostTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.folder = Path(scratch.name)

    def run_program(self, name, *args, timeout=60, **options):
        result = subprocess.run([program(name), *args], cwd=self.folder, capture_output=True,
                                timeout=timeout, **options)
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


    def test_a_message_goes_to_standard_error_where_the_destination_is_standard_output(self):
        result = subprocess.run([program("alttopc"), "missing", "/dev/stdout"], cwd=self.folder,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((result.returncode, result.stderr),
                         (FILE_FAILURE, SOURCE_CANNOT_BE_OPENED))

    def test_a_hard_link_is_refused_where_statx_is_refused(self):
        # A sandbox may refuse statx with EPERM: stat's attributes serve.
        if elf_class(program("alttopc")) == 32:
            self.skipTest("a 32-bit glibc makes stat itself of statx (for 64-bit times), and its "
                          "loader too: where statx is refused, no program starts")
        self.assertIsNotNone(shutil.which("strace"), "strace is needed (scripts/install-deps)")
        data = sample(9000)
        (self.folder / "source").write_bytes(data)
        os.link(self.folder / "source", self.folder / "hard link")
        result = subprocess.run(["strace", "-f", "-o", "/dev/null", "-e", "trace=statx",
                                 "-e", "inject=statx:error=EPERM", program("alttopc"),
                                 "source", "hard link"],
                                cwd=self.folder, capture_output=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout), (FILE_FAILURE, SAME_FILE))
        self.assertEqual((self.folder / "source").read_bytes(), data)

    def test_a_folder_dressed_as_a_procfs_is_a_folder(self):
        # The program's own number, its fd folder and a "self" link to it,
        # in a folder that is no procfs: the name is a file's, not standard
        # output's.
        (self.folder / "source").write_bytes(b"\x82")
        script = 'mkdir -p fake/$$/fd && ln -s $$ fake/self && exec "$0" source fake/self/fd/1'
        result = subprocess.run(["sh", "-c", script, program("alttopc")], cwd=self.folder,
                                capture_output=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout), (TRANSLATED, b""), result.stderr)
        self.assertEqual((self.folder / "fake" / "self" / "fd" / "1").read_bytes(),
                         translate("alttopc", b"\x82"))


class Races(HostTest):
    """Another process may change what the destination's name leads to while
    the program runs: the source must survive it."""

    def test_a_destination_swapped_for_a_link_to_the_source_is_refused(self):
        data = sample(9000)
        (self.folder / "source").write_bytes(data)
        (self.folder / "dest").write_bytes(OLD)
        trace = self.folder / "trace"
        # strace holds the destination's open for 3 s as it begins, and writes
        # the call's first half to the trace then: the swap falls inside.
        self.assertIsNotNone(shutil.which("strace"), "strace is needed (scripts/install-deps)")
        process = subprocess.Popen(
            ["strace", "-o", str(trace), "-P", "dest", "-e", "trace=openat",
             "-e", "inject=openat:delay_enter=3000000", program("alttopc"), "source", "dest"],
            cwd=self.folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 30
        while b'"dest"' not in (trace.read_bytes() if trace.exists() else b""):
            self.assertLess(time.monotonic(), deadline, "the destination was never opened")
            self.assertIsNone(process.poll(), "the program ended before opening the destination")
            time.sleep(0.01)
        os.symlink("source", self.folder / "link")
        os.replace(self.folder / "link", self.folder / "dest")
        stdout, _ = process.communicate(timeout=60)
        self.assertEqual((process.returncode, stdout), (FILE_FAILURE, SAME_FILE))
        self.assertEqual((self.folder / "source").read_bytes(), data)


# Made in a mount namespace of its own, so that nothing outside sees it.
OVERLAY_SCRIPT = """
set -e
mount -t tmpfs none "$1"
cd "$1"
mkdir lower upper work merged
mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=work merged
cat "$2" > upper/f
cat "$2" > lower/g
for names in "upper/f merged/f" "merged/f upper/f"; do
    set +e; "$0" $names; echo " $?"; set -e
    cmp -s upper/f "$2" && echo kept
done
"$0" merged/f upper/other; echo "$?"; "$0" merged/g merged/h; echo "$?"
cmp -s merged/h upper/other && echo translated
"""


class Overlay(HostTest):
    """One file seen through an overlay mount and through its upper folder:
    two device numbers, one inode."""

    def test_the_same_file_through_an_overlay_is_refused(self):
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("mounting an overlay needs root and unshare: not run")
        mount_point = self.folder / "mount"
        mount_point.mkdir()
        data = sample(7000)
        (self.folder / "data").write_bytes(data)
        result = subprocess.run(["unshare", "-m", "sh", "-c", OVERLAY_SCRIPT, program("alttopc"),
                                 str(mount_point), str(self.folder / "data")],
                                capture_output=True, timeout=60)
        if b"mount:" in result.stderr and b"permission denied" in result.stderr.lower():
            self.skipTest(f"this machine refuses the mount: {result.stderr!r}")
        self.assertEqual(result.stdout, (SAME_FILE + b" 1\nkept\n") * 2 + b"0\n0\ntranslated\n",
                         result.stderr)


# Two fresh tmpfs mounts: the first file of each has inode 2. Made at the same
# moment, the two files have the same size and times too, to the
# nanosecond, as the clock of tmpfs counts them; they are made again until
# they do.
TWO_DEVICES_SCRIPT = """
set -e
mkdir "$1/a" "$1/b"
mount -t tmpfs none "$1/a"
mount -t tmpfs none "$1/b"
for attempt in $(seq 200); do
    rm -f "$1/a/f" "$1/b/f"
    cat "$2" | tee "$1/a/f" > "$1/b/f"
    [ "$(stat -c '%i %s %y %z' "$1/a/f")" != "$(stat -c '%i %s %y %z' "$1/b/f")" ] || break
done
[ "$(stat -c '%i %s %y %z' "$1/a/f")" = "$(stat -c '%i %s %y %z' "$1/b/f")" ] ||
    { echo "never made alike"; exit 1; }
"$0" "$1/a/f" "$1/b/f"; echo "$?"
cat "$1/b/f" > "$3"
"""


class TwoDevices(HostTest):
    def test_the_same_inode_on_another_device_is_another_file(self):
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("mounting needs root and unshare: not run")
        data = sample(3000)
        (self.folder / "data").write_bytes(data)
        result = subprocess.run(["unshare", "-m", "sh", "-c", TWO_DEVICES_SCRIPT,
                                 program("alttopc"), str(self.folder), str(self.folder / "data"),
                                 str(self.folder / "translated")],
                                capture_output=True, timeout=60)
        self.assertEqual(result.stdout, b"0\n", result.stderr)
        self.assertEqual((self.folder / "translated").read_bytes(), translate("alttopc", data))


# A FUSE view of a folder (bindfs) shows its files under another device
# number with the same inodes, sizes and times. In a mount namespace of its
# own, so that nothing outside sees it.
FUSE_SCRIPT = """
set -e
cd "$1"
mkdir orig view
cat "$2" > orig/f
cat "$2" > orig/g
bindfs --no-allow-other orig view
[ "$(stat -c %d orig/f)" != "$(stat -c %d view/f)" ] || { echo "one device"; exit 1; }
for names in "view/f orig/f" "orig/f view/f"; do
    set +e; "$0" $names; echo " $?"; set -e
    cmp -s orig/f "$2" && echo kept
done
set +e; "$0" missing view/b > orig/b 2> message; echo "$?"; set -e
cmp -s message "$3" && [ ! -s orig/b ] && echo "message kept out"
"$0" view/g orig/h; echo "$?"
fusermount3 -u view
"""


class FuseView(HostTest):
    """One file seen through a FUSE view and through its own folder."""

    def test_the_same_file_through_a_fuse_view_is_refused(self):
        needs_a_fuse_mount(self)
        data = sample(300000)
        (self.folder / "data").write_bytes(data)
        (self.folder / "message").write_bytes(SOURCE_CANNOT_BE_OPENED)
        result = subprocess.run(["unshare", "-m", "sh", "-c", FUSE_SCRIPT, program("alttopc"),
                                 str(self.folder), str(self.folder / "data"),
                                 str(self.folder / "message")],
                                capture_output=True, timeout=60)
        self.assertEqual(result.stdout, (SAME_FILE + b" 1\nkept\n") * 2 +
                         b"1\nmessage kept out\n0\n", result.stderr)
        self.assertEqual((self.folder / "orig" / "h").read_bytes(), translate("alttopc", data))


# A FUSE view keeps a file's size and times for about a second. A change made
# through the file's own folder just after the view was looked at is not yet
# seen through it: the stale attributes must not make the view another file.
STALE_VIEW_SCRIPT = """
set -e
cd "$1"
mkdir orig view
bindfs --no-allow-other orig view
edit() { cat "$2" > orig/f; sleep 1.5; stat view/f > /dev/null; echo x >> orig/f; cp orig/f kept; }
for names in "orig/f view/f" "view/f orig/f"; do
    edit "$@"
    set +e; "$0" $names; echo " $?"; set -e
    cmp -s orig/f kept && echo kept
done
edit "$@"
set +e; timeout 20 "$0" /dev/stdin /dev/stdout < orig/f >> view/f 2> message; echo "$?"; set -e
cat message; cmp -s orig/f kept && echo kept
fusermount3 -u view
"""


class StaleFuseView(HostTest):
    def test_a_view_whose_attributes_are_cached_is_still_the_same_file(self):
        needs_a_fuse_mount(self)
        (self.folder / "data").write_bytes(sample(300000))
        result = subprocess.run(["unshare", "-m", "sh", "-c", STALE_VIEW_SCRIPT,
                                 program("alttopc"), str(self.folder), str(self.folder / "data")],
                                capture_output=True, timeout=120)
        self.assertEqual(result.stdout, (SAME_FILE + b" 1\nkept\n") * 2 +
                         b"1\n" + SAME_FILE + b"kept\n", result.stderr)


# Views whose attributes are not the file's own, each in a mount namespace of
# its own on a tmpfs: the program runs on the file by two names, and the
# file's first bytes must be what they were. "$0" is the program, $1 the
# folder, $2 the data, $3 the view.
VIEW_SCRIPT = """
set -e
mount -t tmpfs none "$1"
cd "$1"
program=$0 data=$2
# The fault library, where a test names it, is put before the program's C
# library alone, not the mount tools'.
run() { set +e; env ${PROGRAM_PRELOAD:+LD_PRELOAD=$PROGRAM_PRELOAD} "$program" "$@"; echo " $?"; set -e; }
kept() { cmp -s -n "$(stat -c %s "$data")" "$1" "$data" && echo kept || echo lost; }
overlay() { mkdir -p lower upper work merged; cat "$data" > lower/f
    mount -t overlay overlay -o "lowerdir=lower,upperdir=upper,workdir=work$1" merged; }
case $3 in
busy-bindfs)
    mkdir real view; cat "$data" > real/f
    bindfs --no-allow-other real view
    (while :; do echo appended >> real/f; done) & writer=$!
    run real/f view/f; kept real/f
    run view/f real/f; kept real/f
    kill $writer; wait $writer 2>/dev/null || true
    fusermount3 -u view ;;
ctime-from-mtime)
    mkdir real view; cat "$data" > real/f; touch -m -d 2020-01-01 real/f "$data"
    bindfs --no-allow-other --ctime-from-mtime real view
    run real/f view/f; kept real/f
    run view/f real/f; kept real/f
    [ "$(stat -c %y real/f)" = "$(stat -c %y "$data")" ] || echo "time not kept"
    fusermount3 -u view ;;
copied-up)
    overlay ""; chmod 600 merged/f
    run merged/f upper/f; kept upper/f
    run upper/f merged/f; kept upper/f ;;
fuse-overlayfs-copied-up)
    mkdir lower upper work merged; cat "$data" > lower/f
    fuse-overlayfs -o lowerdir=lower,upperdir=upper,workdir=work merged; chmod 600 merged/f
    run merged/f upper/f; kept upper/f
    run upper/f merged/f; kept upper/f
    fusermount3 -u merged ;;
metacopy)
    overlay ",metacopy=on,redirect_dir=on"; chmod 600 merged/f
    run merged/f lower/f; kept lower/f ;;
xino)
    mkdir a b; mount -t tmpfs none a; mount -t tmpfs none b
    mkdir a/lower b/upper b/work merged; cat "$data" > a/lower/f
    mount -t overlay overlay -o lowerdir=a/lower,upperdir=b/upper,workdir=b/work,xino=on merged
    run merged/f a/lower/f; kept a/lower/f ;;
esac
"""


class ViewsOfOneFile(HostTest):
    """A view may show a file with another inode, other times or another
    size than the file's own, or show one layer's times and another's bytes:
    the program still refuses the file by its two names, and keeps it."""

    def test_each_view_of_the_source_is_refused(self):
        needs_a_fuse_mount(self)
        self.assertIsNotNone(shutil.which("fuse-overlayfs"),
                             "fuse-overlayfs is needed (scripts/install-deps)")
        data = sample(300000)
        (self.folder / "data").write_bytes(data)
        refused = SAME_FILE + b" 1\nkept\n"
        views = [("busy-bindfs", 2), ("ctime-from-mtime", 2), ("copied-up", 2),
                 ("fuse-overlayfs-copied-up", 2), ("metacopy", 1), ("xino", 1)]
        # An overlay's metacopy keeps the times apart from the bytes, so that
        # only a build that knows the file system for an overlay refuses it.
        if PORTABLE_IDENTITY:
            views.remove(("metacopy", 1))
        for view, runs in views:
            with self.subTest(view):
                mount_point = self.folder / view
                mount_point.mkdir()
                result = subprocess.run(["unshare", "-m", "sh", "-c", VIEW_SCRIPT,
                                         program("alttopc"), str(mount_point),
                                         str(self.folder / "data"), view],
                                        capture_output=True, timeout=120)
                self.assertEqual(result.stdout, refused * runs, result.stderr)

    def test_a_network_file_system_is_taken_for_a_view(self):
        # The overlay's copied-up file under the type of NFS, which can show
        # a folder of this machine as its own: still the one file.
        needs_a_fuse_mount(self)
        data = sample(300000)
        (self.folder / "data").write_bytes(data)
        mount_point = self.folder / "nfs"
        mount_point.mkdir()
        result = subprocess.run(["unshare", "-m", "sh", "-c", VIEW_SCRIPT, program("alttopc"),
                                 str(mount_point), str(self.folder / "data"), "copied-up"],
                                capture_output=True, timeout=120,
                                env=program_faults(ALTTOPC_OVERLAY_AS_NFS="1"))
        self.assertEqual(result.stdout, (SAME_FILE + b" 1\nkept\n") * 2, result.stderr)

    def test_different_files_through_a_view_are_translated(self):
        # Another file of the view's folder, and one whose first bytes are
        # alike but is another.
        needs_a_fuse_mount(self)
        data = sample(9000)
        (self.folder / "data").write_bytes(data)
        mount_point = self.folder / "other"
        mount_point.mkdir()
        script = """
set -e
mount -t tmpfs none "$1"
cd "$1"
mkdir real view; cat "$2" > real/f; cat "$2" > real/copy; printf 'x' > real/other
bindfs --no-allow-other real view
for names in "real/f view/other" "view/f real/copy"; do "$0" $names; echo "$?"; done
cmp -s real/f "$2" && echo kept
fusermount3 -u view
cat real/other real/copy > "$3"
# Through an overlay, onto another file system: a file whose bytes differ.
mkdir lower upper work merged; cat "$2" > lower/f; printf 'y' > real/beside
mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=work merged
"$0" merged/f real/beside; echo "$?"
cat real/beside >> "$3"
"""
        result = subprocess.run(["unshare", "-m", "sh", "-c", script, program("alttopc"),
                                 str(mount_point), str(self.folder / "data"),
                                 str(self.folder / "made")],
                                capture_output=True, timeout=120)
        self.assertEqual(result.stdout, b"0\n0\nkept\n0\n", result.stderr)
        self.assertEqual((self.folder / "made").read_bytes(), translate("alttopc", data) * 3)


# Inside a PID namespace of its own, the program's getpid() is not the number
# that the /proc it sees gives it; a procfs mounted elsewhere numbers it as
# /proc does. In a mount namespace of its own, so that nothing outside sees it.
PID_NAMESPACE_SCRIPT = """
cd "$1"
mount -t proc proc procfs || exit 1
for name in /dev/fd/3 /proc/self/fd/3 /proc/thread-self/fd/3 procfs/self/fd/3; do
    printf 'old\\n' > log
    "$0" source "$name" 3>> log; echo "$?"
    cat log
done
"""


class PidNamespace(HostTest):
    def test_a_descriptor_named_in_a_pid_namespace_is_the_stream(self):
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("a PID namespace needs root and unshare: not run")
        (self.folder / "source").write_bytes(b"new \x82\n")
        (self.folder / "procfs").mkdir()
        result = subprocess.run(["unshare", "-m", "-p", "-f", "sh", "-c", PID_NAMESPACE_SCRIPT,
                                 program("alttopc"), str(self.folder)],
                                capture_output=True, timeout=60)
        if b"mount:" in result.stderr:
            self.skipTest(f"this machine refuses the mount: {result.stderr!r}")
        self.assertEqual(result.stdout,
                         (b"0\nold\n" + translate("alttopc", b"new \x82\n")) * 4,
                         result.stderr)


class BlockDevice(HostTest):
    """A loop device over an image: one block device is one file by any name;
    two copies of one file system image hold two files."""

    def loop_device(self, image):
        return loop_device(self, image)

    def test_one_block_device_on_both_sides_is_refused(self):
        data = sample(1 << 20)
        image = self.folder / "image"
        image.write_bytes(data)
        device = self.loop_device(image)
        os.symlink(device, self.folder / "link")
        status = os.stat(device)
        os.mknod(self.folder / "node", 0o600 | stat.S_IFBLK, status.st_rdev)
        for destination in [device, "link", "node"]:
            with self.subTest(destination):
                self.assert_run(self.run_program("alttopc", device, destination),
                                FILE_FAILURE, SAME_FILE)
                self.assertEqual(image.read_bytes(), data)
        self.assert_run(self.run_program("alttopc", "link", "copy"), TRANSLATED)
        self.assertEqual((self.folder / "copy").read_bytes(), translate("alttopc", data))

    def test_two_copies_of_one_image_hold_two_files(self):
        data = sample(5000)
        devices = two_copies_of_an_image(self, self.folder, data)
        script = """
set -e
mkdir "$1/live" "$1/backup"
mount "$2" "$1/live"; mount "$3" "$1/backup"
"$0" "$1/backup/data" "$1/live/data"; echo "$?"
cat "$1/live/data" > "$1/translated"
"""
        result = subprocess.run(["unshare", "-m", "sh", "-c", script, program("alttopc"),
                                 str(self.folder), *devices], capture_output=True, timeout=60)
        self.assertEqual(result.stdout, b"0\n", result.stderr)
        self.assertEqual((self.folder / "translated").read_bytes(), translate("alttopc", data))

    def test_two_copies_of_one_image_hold_two_files_through_a_view_too(self):
        # The view shows the copy's file with the inode, size, times and
        # bytes of the other's: only a write tells the two apart.
        needs_a_fuse_mount(self)
        data = sample(5000)
        devices = two_copies_of_an_image(self, self.folder, data)
        script = """
set -e
mkdir "$1/live" "$1/backup" "$1/view"
mount "$2" "$1/live"; mount "$3" "$1/backup"
bindfs --no-allow-other "$1/backup" "$1/view"
"$0" "$1/live/data" "$1/view/data"; echo "$?"
cat "$1/view/data" > "$1/into the view"
cat "$1/content/data" > "$1/view/data"
"$0" "$1/view/data" "$1/live/data"; echo "$?"
cat "$1/live/data" > "$1/out of the view"
fusermount3 -u "$1/view"
"""
        result = subprocess.run(["unshare", "-m", "sh", "-c", script, program("alttopc"),
                                 str(self.folder), *devices], capture_output=True, timeout=60)
        self.assertEqual(result.stdout, b"0\n0\n", result.stderr)
        for name in ["into the view", "out of the view"]:
            self.assertEqual((self.folder / name).read_bytes(), translate("alttopc", data))


class DirectInput(HostTest):
    def test_a_source_opened_for_direct_input_reads_whole(self):
        data = sample(300001)
        (self.folder / "source").write_bytes(data)
        try:
            descriptor = os.open(self.folder / "source", os.O_RDONLY | os.O_DIRECT)
        except OSError as error:
            self.skipTest(f"this file system takes no direct I/O: {error}")
        self.addCleanup(os.close, descriptor)
        result = self.run_program("alttopc", f"/dev/fd/{descriptor}", "dest",
                                  pass_fds=[descriptor])
        self.assert_run(result, TRANSLATED)
        self.assertEqual((self.folder / "dest").read_bytes(), translate("alttopc", data))


class Dates(HostTest):
    def test_files_dated_after_2038_open(self):
        # A 32-bit build opens them only with 64-bit times.
        (self.folder / "source").write_bytes(b"\x82")
        (self.folder / "dest").write_bytes(OLD)
        for name in ["source", "dest"]:
            os.utime(self.folder / name, (2209032000, 2209032000))  # 2040-01-01
        self.assert_run(self.run_program("alttopc", "source", "dest"), TRANSLATED)
        self.assertEqual((self.folder / "dest").read_bytes(), translate("alttopc", b"\x82"))


class SourcesThatCannotBeRead(HostTest):
    """A source that opens but gives nothing leaves an existing destination as it was."""

    def test_an_existing_destination_is_kept(self):
        (self.folder / "file").write_bytes(b"abc")
        path_only = os.open(self.folder / "file", os.O_PATH)
        self.addCleanup(os.close, path_only)
        unconnected = socket.socket()
        self.addCleanup(unconnected.close)
        for source, descriptor, message in [
                (f"/dev/fd/{path_only}", path_only, SOURCE_CANNOT_BE_OPENED),
                (f"/dev/fd/{unconnected.fileno()}", unconnected.fileno(), READ_ERROR),
                ("/proc/self/mem", None, READ_ERROR)]:
            with self.subTest(source):
                (self.folder / "dest").write_bytes(OLD)
                result = self.run_program("alttopc", source, "dest",
                                          pass_fds=[descriptor] if descriptor else [])
                self.assert_run(result, FILE_FAILURE, message)
                self.assertEqual((self.folder / "dest").read_bytes(), OLD)


class OneFifo(HostTest):
    def test_one_fifo_on_both_sides_is_the_same_file(self):
        # The program holds the FIFO's write end itself: it would wait for ever
        # on its own writing.
        fifo = self.folder / "fifo"
        os.mkfifo(fifo)
        for destination in ["fifo", "./fifo"]:
            with self.subTest(destination):
                writer = threading.Thread(target=write_once, args=(fifo, b"data"), daemon=True)
                writer.start()
                self.assert_run(self.run_program("alttopc", "fifo", destination, timeout=30),
                                FILE_FAILURE, SAME_FILE)
                writer.join(timeout=30)


class NonBlockingStreams(HostTest):
    """A parent may hand over its pipes non-blocking (node does): a read or write
    that would wait must wait, not fail."""

    data = sample(1 << 20)

    def test_a_late_reader_of_a_non_blocking_standard_output_gets_everything(self):
        (self.folder / "source").write_bytes(self.data)
        reader, writer = os.pipe()
        os.set_blocking(writer, False)
        with subprocess.Popen([program("alttopc"), "source", "/dev/stdout"], cwd=self.folder,
                              stdout=writer, stderr=subprocess.PIPE) as process:
            os.close(writer)
            time.sleep(0.5)
            with open(reader, "rb") as output:
                received = output.read()
            stderr = process.stderr.read()
            process.wait(timeout=60)
        self.assertEqual((process.returncode, stderr), (TRANSLATED, b""))
        self.assertEqual(received, translate("alttopc", self.data))

    def test_a_slow_writer_to_a_non_blocking_standard_input_loses_nothing(self):
        reader, writer = os.pipe()
        os.set_blocking(reader, False)
        with subprocess.Popen([program("pctoalt"), "/dev/stdin", "dest"], cwd=self.folder,
                              stdin=reader, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE) as process:
            os.close(reader)
            with open(writer, "wb") as source:
                feed_slowly(source, self.data[:80000])
            stdout, stderr = process.communicate(timeout=60)
        self.assertEqual((process.returncode, stdout, stderr), (TRANSLATED, b"", b""))
        self.assertEqual((self.folder / "dest").read_bytes(),
                         translate("pctoalt", self.data[:80000]))


class Messages(HostTest):
    def test_a_message_that_standard_output_cannot_take_goes_to_standard_error(self):
        # A pipe whose reader has gone must not end the run by SIGPIPE; a full
        # disk and a stream open only for reading refuse the write.
        for args, status, message in [(["missing", "out"], FILE_FAILURE, SOURCE_CANNOT_BE_OPENED),
                                      (["one"], USAGE, usage("alttopc"))]:
            for output in ["broken pipe", "/dev/full", "/dev/null read-only"]:
                with self.subTest(args=args, output=output):
                    if output == "broken pipe":
                        reader, writer = os.pipe()
                        os.close(reader)
                    else:
                        writer = os.open(output.split()[0],
                                         os.O_RDONLY if "read-only" in output else os.O_WRONLY)
                    result = subprocess.run([program("alttopc"), *args], cwd=self.folder,
                                            stdout=writer, stderr=subprocess.PIPE, timeout=60)
                    os.close(writer)
                    self.assertEqual((result.returncode, result.stderr), (status, message))

    def test_a_pattern_that_expands_to_three_names_touches_nothing(self):
        files = {name: sample(3000, seed=i) for i, name in enumerate(["a.txt", "b.txt", "c.txt"])}
        for name, data in files.items():
            (self.folder / name).write_bytes(data)
        result = shell('"$0" *.txt', "alttopc", folder=self.folder)
        self.assertEqual((result.returncode, result.stdout), (USAGE, usage("alttopc")))
        for name, data in files.items():
            self.assertEqual((self.folder / name).read_bytes(), data, name)


class NewDestinations(HostTest):
    """A new destination takes the source's permission bits, less the umask,
    as cp makes it; an existing one keeps its own."""

    def run_with_umask(self, umask, *args, **options):
        return self.run_program("alttopc", *args, preexec_fn=lambda: os.umask(umask), **options)

    def test_permissions(self):
        for source_mode, umask, expected in [(0o600, 0o022, 0o600), (0o755, 0o022, 0o755),
                                             (0o4755, 0o022, 0o755), (0o644, 0o077, 0o600),
                                             (0o666, 0o002, 0o664)]:
            with self.subTest(f"{source_mode:o} with umask {umask:o}"):
                source, destination = self.folder / "source", self.folder / "dest"
                source.write_bytes(b"private")
                source.chmod(source_mode)
                destination.unlink(missing_ok=True)
                self.assert_run(self.run_with_umask(umask, "source", "dest"), TRANSLATED)
                self.assertEqual(destination.stat().st_mode & 0o7777, expected)

    def test_an_existing_destination_keeps_its_mode_and_owner(self):
        (self.folder / "source").write_bytes(b"private")
        (self.folder / "source").chmod(0o600)
        destination = self.folder / "dest"
        destination.write_bytes(OLD)
        destination.chmod(0o640)
        owner = (65534, 65534) if os.geteuid() == 0 else (os.getuid(), os.getgid())
        os.chown(destination, *owner)
        self.assert_run(self.run_with_umask(0o022, "source", "dest"), TRANSLATED)
        status = destination.stat()
        self.assertEqual((status.st_mode & 0o7777, status.st_uid, status.st_gid), (0o640, *owner))
        self.assertEqual(destination.read_bytes(), translate("alttopc", b"private"))

    def test_a_source_that_is_no_file_gives_the_usual_mode(self):
        self.assert_run(self.run_with_umask(0o022, "/dev/stdin", "dest", input=b"piped"),
                        TRANSLATED)
        self.assertEqual((self.folder / "dest").stat().st_mode & 0o7777, 0o644)


def program_faults(**faults):
    """The environment in which a script's run() puts tests/system_faults.c
    before the program's C library alone."""
    environment = with_system_faults(**faults)
    environment["PROGRAM_PRELOAD"] = environment.pop("LD_PRELOAD")
    return environment


def with_system_faults(**faults):
    """The environment that puts tests/system_faults.c before the C library."""
    library = os.environ.get("SYSTEM_FAULTS", "")
    assert Path(library).is_file(), f"SYSTEM_FAULTS is not a built library: {library!r}"
    return {**os.environ, "LD_PRELOAD": library, **faults}


class SystemFaults(HostTest):
    data = sample(10000)

    def setUp(self):
        super().setUp()
        (self.folder / "source").write_bytes(self.data)

    def test_a_failed_close_of_the_destination_is_a_write_error(self):
        # NFS and quotas may report a lost write only at the close.
        result = self.run_program("alttopc", "source", "dest",
                                  env=with_system_faults(ALTTOPC_FAIL_CLOSE="/dest"))
        self.assert_run(result, FILE_FAILURE, WRITE_ERROR)
        # The source's close tells nothing about the translation.
        result = self.run_program("alttopc", "source", "other",
                                  env=with_system_faults(ALTTOPC_FAIL_CLOSE="/source"))
        self.assert_run(result, TRANSLATED)
        self.assertEqual((self.folder / "other").read_bytes(), translate("alttopc", self.data))

    def test_a_write_that_takes_nothing_is_a_write_error(self):
        result = self.run_program("alttopc", "source", "dest",
                                  env=with_system_faults(ALTTOPC_WRITE_NOTHING="/dest"))
        self.assert_run(result, FILE_FAILURE, WRITE_ERROR)

    def test_two_failures_give_one_message(self):
        # A write error, and then a close that fails too.
        result = self.run_program("alttopc", "source", "dest", env=with_system_faults(
            ALTTOPC_WRITE_NOTHING="/dest", ALTTOPC_FAIL_CLOSE="/dest"))
        self.assert_run(result, FILE_FAILURE, WRITE_ERROR)

    def test_writes_that_take_part_of_a_block_are_continued_where_they_stopped(self):
        result = self.run_program("pctoalt", "source", "dest",
                                  env=with_system_faults(ALTTOPC_WRITE_SHORT="/dest"))
        self.assert_run(result, TRANSLATED)
        self.assertEqual((self.folder / "dest").read_bytes(), translate("pctoalt", self.data))

    def test_a_close_cut_short_by_a_signal_is_a_write_error(self):
        # The descriptor is closed all the same, so it is not closed again; but
        # nothing says that what was written reached the file.
        self.assertIsNotNone(shutil.which("strace"), "strace is needed (scripts/install-deps)")
        (self.folder / "dest").write_bytes(b"")
        trace = self.folder / "trace"
        result = subprocess.run(
            ["strace", "-o", str(trace), "-P", str(self.folder / "dest"), "-e", "trace=close",
             "-e", "inject=close:error=EINTR", program("alttopc"), "source", "dest"],
            cwd=self.folder, capture_output=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout), (FILE_FAILURE, WRITE_ERROR))
        self.assertEqual(trace.read_text().count("close("), 1, trace.read_text())
        self.assertEqual((self.folder / "dest").read_bytes(), translate("alttopc", self.data))

    def test_calls_cut_short_by_a_signal_are_asked_again(self):
        self.assertIsNotNone(shutil.which("strace"), "strace is needed (scripts/install-deps)")
        # Only the calls on the run's own file: the loader's and the
        # sanitizers' reads at start are left alone. strace follows a path
        # that exists when it starts.
        (self.folder / "dest").write_bytes(b"")
        for call, file in [("read", "source"), ("write", "dest")]:
            with self.subTest(call):
                result = subprocess.run(
                    ["strace", "-o", "/dev/null", "-P", str(self.folder / file),
                     "-e", f"trace={call}", "-e", f"inject={call}:error=EINTR:when=2+2",
                     program("pctoalt"), "source", "dest"], cwd=self.folder, capture_output=True,
                    timeout=60)
                self.assertEqual((result.returncode, result.stdout), (TRANSLATED, b""))
                self.assertEqual((self.folder / "dest").read_bytes(),
                                 translate("pctoalt", self.data))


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
                self.assert_appends_to_log(f'exec "$0" source "$1" {stream}>> log', name)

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

    def assert_appends_to_log(self, command, *args):
        """The shell command's translation of the source lands after what log held."""
        (self.folder / "log").write_bytes(b"kept\n")
        result = shell(command, "alttopc", *args, folder=self.folder)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (TRANSLATED, b"", b""))
        self.assertEqual((self.folder / "log").read_bytes(),
                         b"kept\n" + translate("alttopc", self.data))

    def test_other_spellings_of_the_streams_are_the_streams(self):
        for name in ["//dev/stdout", "/dev/./stdout", "/dev/fd//1", "/proc/self/fd/1",
                     "/proc//self/./fd/1"]:
            with self.subTest(name):
                self.assert_appends_to_log('exec "$0" source "$1" >> log', name)

    def test_every_road_to_standard_output_is_standard_output(self):
        # Symbolic links, a name relative to /dev, ".." parts and the other
        # descriptor folders: each is the descriptor, never opened again.
        os.symlink("/dev/stdout", self.folder / "link")
        os.symlink("link", self.folder / "link to link")
        os.symlink("/dev/fd", self.folder / "fd")
        for command in ['exec "$0" source link >> log',
                        'exec "$0" source "link to link" >> log',
                        'exec "$0" source fd/1 >> log',
                        'cd /dev && exec "$0" "$OLDPWD/source" stdout >> "$OLDPWD/log"',
                        'cd /dev/fd && exec "$0" "$OLDPWD/source" ./1 >> "$OLDPWD/log"',
                        'exec "$0" source /dev/../dev/stdout >> log',
                        'exec "$0" source /dev/fd/../fd/1 >> log',
                        'exec "$0" source /proc/thread-self/fd/1 >> log',
                        'exec "$0" source /proc/$$/fd/1 >> log',
                        'exec "$0" source /proc/$$/task/$$/fd/1 >> log']:
            with self.subTest(command):
                self.assert_appends_to_log(command)

    def test_a_link_to_standard_input_keeps_its_offset(self):
        os.symlink("/proc/self/fd/0", self.folder / "input")
        with open(self.folder / "source", "rb") as source:
            source.seek(1000)
            self.assert_run(self.run_program("alttopc", "input", "dest", stdin=source),
                            TRANSLATED)
        self.assertEqual((self.folder / "dest").read_bytes(),
                         translate("alttopc", self.data[1000:]))

    def test_names_that_are_no_descriptor_are_opened_as_files(self):
        # The kernel takes no leading zero in a descriptor folder: /dev/fd/01
        # cannot be opened, and standard output is not touched.
        (self.folder / "log").write_bytes(b"kept\n")
        result = shell('exec "$0" source /dev/fd/01 >> log 2> message', "alttopc",
                       folder=self.folder)
        self.assertEqual(result.returncode, FILE_FAILURE)
        self.assertEqual((self.folder / "log").read_bytes(), b"kept\n" + DESTINATION_CANNOT_BE_OPENED)
        # Another process's descriptor is its file, opened anew.
        (self.folder / "other").write_bytes(OLD)
        with open(self.folder / "other", "rb") as other, subprocess.Popen(
                ["sleep", "30"], stdin=other) as sleeper:
            try:
                self.assert_run(self.run_program("alttopc", "source", f"/proc/{sleeper.pid}/fd/0"),
                                TRANSLATED)
            finally:
                sleeper.kill()
        self.assertEqual((self.folder / "other").read_bytes(), translate("alttopc", self.data))

    def test_any_descriptor_given_is_used_as_it_is(self):
        (self.folder / "log").write_bytes(b"kept\n")
        result = shell('exec "$0" source /dev/fd/3 3>> log', "pctoalt", folder=self.folder)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (TRANSLATED, b"", b""))
        self.assertEqual((self.folder / "log").read_bytes(),
                         b"kept\n" + translate("pctoalt", self.data))
        result = shell('exec "$0" /dev/fd/7 dest 7< source', "pctoalt", folder=self.folder)
        self.assertEqual(result.returncode, TRANSLATED)
        self.assertEqual((self.folder / "dest").read_bytes(), translate("pctoalt", self.data))

    def test_a_descriptor_not_given_cannot_be_opened(self):
        # 3 is not open; a source or destination the program opened itself is
        # not a stream it was given either.
        for args, message in [(["source", "/dev/fd/9"], DESTINATION_CANNOT_BE_OPENED),
                              (["/dev/fd/9", "dest"], SOURCE_CANNOT_BE_OPENED),
                              (["source", "/dev/fd/3"], DESTINATION_CANNOT_BE_OPENED)]:
            with self.subTest(args):
                with open(self.folder / "out", "wb") as output:
                    result = subprocess.run([program("alttopc"), *args], cwd=self.folder,
                                            stdout=output, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual((result.returncode, result.stderr), (FILE_FAILURE, b""))
                self.assertEqual((self.folder / "out").read_bytes(), message)
                self.assertFalse((self.folder / "dest").exists())
                self.assertEqual((self.folder / "source").read_bytes(), self.data)
        # Written only, standard output cannot be read; it is one of the run's
        # files, so the message goes to standard error.
        result = shell('exec "$0" /dev/stdout dest > out', "alttopc", folder=self.folder)
        self.assertEqual((result.returncode, result.stderr), (FILE_FAILURE, SOURCE_CANNOT_BE_OPENED))
        self.assertFalse((self.folder / "dest").exists())

    def test_other_spellings_of_standard_input_keep_its_offset(self):
        for name in ["/proc/self/fd/0", "//dev/stdin", "/dev/fd/./0"]:
            with self.subTest(name), open(self.folder / "source", "rb") as source:
                source.seek(1000)
                result = self.run_program("alttopc", name, "dest", stdin=source)
                self.assert_run(result, TRANSLATED)
                self.assertEqual((self.folder / "dest").read_bytes(),
                                 translate("alttopc", self.data[1000:]))

    def test_a_stream_closed_at_start_cannot_be_opened(self):
        result = shell('exec "$0" source /dev/stdout >&-', "alttopc", folder=self.folder)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (FILE_FAILURE, b"", DESTINATION_CANNOT_BE_OPENED))
        result = shell('exec "$0" /dev/stdin out <&-', "alttopc", folder=self.folder)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (FILE_FAILURE, SOURCE_CANNOT_BE_OPENED, b""))
        self.assertFalse((self.folder / "out").exists())

    def test_a_standard_output_closed_at_start_leaves_the_message_to_standard_error(self):
        result = shell('exec "$0" missing dest >&-', "alttopc", folder=self.folder)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (FILE_FAILURE, b"", SOURCE_CANNOT_BE_OPENED))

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

    def test_no_message_when_both_standard_streams_are_files_of_the_run(self):
        data = sample(5000)
        for command, file, before in [
                ('"$0" f f >> f 2>&1', "f", data),
                ('"$0" f /dev/stdout >> f 2>&1', "f", data),
                ('"$0" f ./f 1<> f 2>&1', "f", data),
                ('"$0" missing b > b 2>&1', "b", None)]:
            with self.subTest(command):
                if before is not None:
                    (self.folder / file).write_bytes(before)
                result = shell(command, "alttopc", folder=self.folder)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (FILE_FAILURE, b"", b""))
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


def write_once(fifo, data):
    """Writes once into the FIFO, whose reader may go before it is read."""
    try:
        with open_fifo_for_writing(fifo) as out:
            out.write(data)
    except BrokenPipeError:
        pass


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


class Flow(HostTest):
    def test_a_pipe_s_bytes_flow_on_as_they_come(self):
        # `tail -f log | alttopc /dev/stdin /dev/stdout`: each line is out
        # before the next comes, and long before the source ends.
        process = subprocess.Popen([program("alttopc"), "/dev/stdin", "/dev/stdout"],
                                   cwd=self.folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(process.wait, 60)
        self.addCleanup(process.kill)
        for line in [b"first line\n", b"\xa1 second\n"]:
            process.stdin.write(line)
            process.stdin.flush()
            got = []
            reader = threading.Thread(target=lambda: got.append(process.stdout.read1(100)),
                                      daemon=True)
            reader.start()
            reader.join(10)
            self.assertEqual(got, [translate("alttopc", line)], "a line waited for more")
        process.stdin.close()
        self.assertEqual(process.stdout.read(), b"")
        self.assertEqual(process.wait(timeout=60), TRANSLATED)


class Signals(HostTest):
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


class Handles(HostTest):
    def test_each_handle_is_closed_once(self):
        # A source refused after it was opened (a folder), a destination
        # refused after it was opened (the same file), and a whole run.
        self.assertIsNotNone(shutil.which("strace"), "strace is needed (scripts/install-deps)")
        (self.folder / "folder").mkdir()
        (self.folder / "source").write_bytes(sample(5000))
        for args in [["folder", "dest"], ["source", "source"], ["source", "dest"]]:
            with self.subTest(args):
                trace = self.folder / "trace"
                result = subprocess.run(["strace", "-o", str(trace), "-e", "trace=close",
                                         program("alttopc"), *args], cwd=self.folder,
                                        capture_output=True, timeout=60)
                self.assertNotEqual(result.returncode, 141)
                self.assertNotIn("EBADF", trace.read_text())


class StartUp(HostTest):
    def test_closed_standard_descriptors_are_not_taken_for_files(self):
        data = sample(9000)
        (self.folder / "source").write_bytes(data)
        for closed in ["<&-", ">&-", "<&- >&- 2>&-"]:
            with self.subTest(closed):
                closing = ["sh", "-c", f'exec "$0" "$@" {closed}', program("alttopc")]
                # A failure after the destination is created: its message must
                # not land in the destination.
                (self.folder / "dest").unlink(missing_ok=True)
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
            # The C library, and on some machines its loader (AArch64,
            # armhf, riscv64, mips name it), by whatever name it has there.
            self.assertIn("libc.so.6", needed, name)
            self.assertEqual({n for n in needed if n != "libc.so.6" and not n.startswith("ld-")},
                             set(), name)

    @unittest.skipIf(os.environ.get("ALTTOPC_SANITIZED") == "ON", "sanitizers bring their own")
    def test_no_static_constructor_runs_but_the_c_start_files_own(self):
        for name in ["alttopc", "pctoalt"]:
            address_size = 8 if elf_class(program(name)) == 64 else 4
            dump = subprocess.run(["objdump", "-s", "-j", ".init_array", program(name)],
                                  capture_output=True, text=True, check=True).stdout
            line = dump.split("Contents of section .init_array:")[1].split()
            # The line's address, its words of 4 bytes, and their text.
            words = line[1:-1]
            self.assertEqual(len(words), address_size // 4, f"{name}: one entry, got {dump}")
            entry = int.from_bytes(bytes.fromhex("".join(words)), elf_byte_order(program(name)))
            symbols = subprocess.run(["nm", program(name)], capture_output=True, text=True,
                                     check=True).stdout.split("\n")
            self.assertIn(f"{entry:0{2 * address_size}x} t frame_dummy", symbols, name)

    def test_each_program_carries_only_its_own_table_and_kernels(self):
        for name, own, other in [("alttopc", "alt_to_pc", "pc_to_alt"), ("pctoalt", "pc_to_alt", "alt_to_pc")]:
            symbols = subprocess.run(["nm", "-C", program(name)], capture_output=True, text=True,
                                     check=True).stdout
            self.assertIn(f"kernel_list_for<{own}_table>", symbols, name)
            self.assertNotIn(other, symbols, name)

    @unittest.skipIf(os.environ.get("ALTTOPC_SANITIZED") == "ON", "sanitizers bring their own")
    def test_the_cpu_is_asked_with_three_cpuid_and_one_xgetbv(self):
        # Only the x86-64 kernels ask; the generic ones, which a 32-bit x86
        # build uses, never do.
        for name in ["alttopc", "pctoalt"]:
            expected = [3, 1] if elf_machine(program(name)) == "X86-64" else [0, 0]
            code = subprocess.run(["objdump", "-d", program(name)], capture_output=True,
                                  text=True, check=True).stdout.split("\n")
            counts = [sum(1 for line in code if line.rstrip().endswith("\t" + instruction))
                      for instruction in ["cpuid", "xgetbv"]]
            self.assertEqual(counts, expected, name)


def elf_header(path):
    return subprocess.run(["readelf", "-h", path], capture_output=True, text=True,
                          check=True).stdout


def elf_class(path):
    return 64 if "ELF64" in elf_header(path) else 32


def elf_byte_order(path):
    return "big" if "big endian" in elf_header(path) else "little"


def elf_machine(path):
    machine = [line for line in elf_header(path).splitlines() if "Machine:" in line][0]
    return "X86-64" if "X86-64" in machine else machine.split(":", 1)[1].strip()


if __name__ == "__main__":
    unittest.main()
