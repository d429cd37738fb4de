"""Black-box cases for the built programs, shared by every platform's runner.

Expected bytes come from the hex fixtures, which were taken from the
character-set grids, not from the programs' own tables; those are never
consulted here.
A case names files relative to a scratch folder, with '/' between folders and
in upper case 8.3 form so that a DOS runner can use the same names.
"""

import os
import shutil
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

FIXTURES = Path(__file__).resolve().parent.parent / "fixtures"
DIRECTORY = object()  # a `before` entry that is a folder, not a file


def load_table(name):
    table = bytes.fromhex(FIXTURES.joinpath(name + ".hex").read_text())
    assert len(table) == 256, name
    return table


TABLES = {"alttopc": load_table("alt_to_pc"), "pctoalt": load_table("pc_to_alt")}
PROGRAMS = tuple(TABLES)


def translate(program, data):
    return data.translate(TABLES[program])


def usage(program):
    return (b"Invalid syntax - \r\n" + program.upper().encode()
            + b" <source file> <destination file>\r\n")


SOURCE_CANNOT_BE_OPENED = b"Source file cannot be opened\r\n"
DESTINATION_CANNOT_BE_OPENED = b"Destination file cannot be opened\r\n"
READ_ERROR = b"Read error - translation terminated\r\n"
WRITE_ERROR = b"Write error - translation terminated\r\n"
SAME_FILE = b"Source and destination are the same file\r\n"

TRANSLATED, FILE_FAILURE, USAGE = 0, 1, 2


@dataclass
class Case:
    name: str
    program: str
    args: list
    before: dict = field(default_factory=dict)  # file name -> bytes or DIRECTORY
    output: bytes = b""
    status: int = TRANSLATED
    after: dict = field(default_factory=dict)  # file name -> bytes, or None: absent


def sample(size, seed=0):
    """Every byte value, in an order that differs from block to block."""
    return bytes((i * 131 + (i >> 12) + seed) & 0xFF for i in range(size))


# Around the DOS programs' block of 4096 bytes, and for the hosts around
# theirs of 128 KiB too.
SIZES = (0, 1, 4095, 4096, 4097, 3 * 4096 + 5)
HOST_SIZES = (131071, 131072, 131073, 2 * 131072 + 5)
OLD = b"old contents, longer than what replaces them\r\n" * 200


def translation_cases(host):
    for program in PROGRAMS:
        every_byte = bytes(range(256))
        yield Case(f"{program} every byte value", program, ["SOURCE.BIN", "DEST.BIN"],
                   {"SOURCE.BIN": every_byte}, after={"DEST.BIN": TABLES[program]})
        for size in SIZES + (HOST_SIZES if host else ()):
            # Ending on a byte that both tables change, so that a kernel that
            # drops or leaves the last byte shows.
            data = sample(size, seed=size)[:-1] + b"\xa1" if size else b""
            yield Case(f"{program} {size} bytes", program, ["SOURCE.BIN", "DEST.BIN"],
                       {"SOURCE.BIN": data}, after={"DEST.BIN": translate(program, data),
                                                    "SOURCE.BIN": data})


def command_line_cases(host):
    """On a host a third word is refused: it is far more often a shell's
    expansion of `*.txt` than an intent. DOS expands no pattern, and its
    programs ignore words after the second."""
    for program in PROGRAMS:
        yield Case(f"{program} no arguments", program, [], output=usage(program), status=USAGE)
        yield Case(f"{program} one argument", program, ["DEST.BIN"], output=usage(program),
                   status=USAGE, after={"DEST.BIN": None})
    data = sample(300)
    three = ["SOURCE.BIN", "DEST.BIN", "OTHER.BIN"]
    if host:
        for program in PROGRAMS:
            yield Case(f"{program} three words are refused", program, three,
                       {"SOURCE.BIN": data, "DEST.BIN": OLD}, output=usage(program),
                       status=USAGE,
                       after={"SOURCE.BIN": data, "DEST.BIN": OLD, "OTHER.BIN": None})
    else:
        yield Case("words after the second are ignored", "alttopc", three, {"SOURCE.BIN": data},
                   after={"DEST.BIN": translate("alttopc", data), "OTHER.BIN": None})


def failure_cases():
    data = sample(5000)
    yield Case("missing source keeps an existing destination", "alttopc",
               ["MISSING.BIN", "DEST.BIN"], {"DEST.BIN": OLD},
               output=SOURCE_CANNOT_BE_OPENED, status=FILE_FAILURE, after={"DEST.BIN": OLD})
    yield Case("missing source creates no destination", "pctoalt", ["MISSING.BIN", "DEST.BIN"],
               output=SOURCE_CANNOT_BE_OPENED, status=FILE_FAILURE, after={"DEST.BIN": None})
    for before, after in [({}, None), ({"DEST.BIN": OLD}, OLD)]:
        yield Case(f"folder as source, destination {'kept' if after else 'not created'}",
                   "alttopc", ["FOLDER", "DEST.BIN"], {"FOLDER": DIRECTORY, **before},
                   output=SOURCE_CANNOT_BE_OPENED, status=FILE_FAILURE, after={"DEST.BIN": after})
    yield Case("folder as destination", "alttopc", ["SOURCE.BIN", "FOLDER"],
               {"SOURCE.BIN": data, "FOLDER": DIRECTORY},
               output=DESTINATION_CANNOT_BE_OPENED, status=FILE_FAILURE)
    yield Case("destination in a missing folder", "alttopc", ["SOURCE.BIN", "NOWHERE/DEST.BIN"],
               {"SOURCE.BIN": data}, output=DESTINATION_CANNOT_BE_OPENED, status=FILE_FAILURE)
    yield Case("existing destination is overwritten", "pctoalt", ["SOURCE.BIN", "DEST.BIN"],
               {"SOURCE.BIN": data, "DEST.BIN": OLD}, after={"DEST.BIN": translate("pctoalt", data)})
    yield Case("same name twice is refused", "alttopc", ["SOURCE.BIN", "SOURCE.BIN"],
               {"SOURCE.BIN": data}, output=SAME_FILE, status=FILE_FAILURE,
               after={"SOURCE.BIN": data})


def shared_cases(host=True):
    """The cases every platform shares; `host` for the POSIX and Windows
    programs, False for DOS."""
    return [*translation_cases(host), *command_line_cases(host), *failure_cases()]


def set_up(case, folder):
    for name, content in case.before.items():
        path = Path(folder, name)
        if content is DIRECTORY:
            path.mkdir(parents=True, exist_ok=True)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(content)


def check_after(test, case, folder, find=None):
    """Checks the files a case expects; `find` maps a name to its path."""
    find = find or (lambda name: Path(folder, name))
    for name, expected in case.after.items():
        path = find(name)
        if expected is None:
            test.assertFalse(path.exists(), f"{name} should not exist")
        else:
            test.assertTrue(path.is_file(), f"{name} should exist")
            test.assertEqual(path.read_bytes(), expected, name)


def needs_a_fuse_mount(test):
    """Skips the test where no FUSE view can be mounted in a mount namespace
    (the machine's resource: root, unshare, /dev/fuse); fails it where the
    project's own tool, bindfs, is missing."""
    if os.geteuid() != 0 or not shutil.which("unshare") or not Path("/dev/fuse").exists():
        test.skipTest("a FUSE mount needs root, unshare and /dev/fuse: not run")
    test.assertIsNotNone(shutil.which("bindfs"), "bindfs is needed (scripts/install-deps)")


def loop_device(test, image):
    """A loop device over the image, detached when the test ends; the test is
    skipped where the machine gives none (root and losetup are its own)."""
    if os.geteuid() != 0 or not shutil.which("losetup"):
        test.skipTest("loop devices need root and losetup: not run")
    result = subprocess.run(["losetup", "-f", "--show", str(image)], capture_output=True)
    if result.returncode != 0:
        test.skipTest(f"this machine gives no loop device: {result.stderr!r}")
    device = result.stdout.decode().strip()
    test.addCleanup(subprocess.run, ["losetup", "-d", device])
    return device


def two_copies_of_an_image(test, folder, data):
    """Loop devices over two copies of one ext4 image that holds the file
    data: files of one inode, size, times and bytes on two devices."""
    test.assertIsNotNone(shutil.which("mkfs.ext4"), "mkfs.ext4 is needed (e2fsprogs)")
    (folder / "content").mkdir()
    (folder / "content" / "data").write_bytes(data)
    image = folder / "live.img"
    subprocess.run(["mkfs.ext4", "-q", "-d", str(folder / "content"), str(image), "4M"],
                   check=True, capture_output=True)
    shutil.copyfile(image, folder / "backup.img")
    return [loop_device(test, folder / name) for name in ["live.img", "backup.img"]]
