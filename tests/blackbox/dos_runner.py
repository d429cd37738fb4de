"""Runs cases against the DOS programs: one emulator session runs them all.

Each case gets a folder of its own on drive C:, holding its files; a batch
file runs each case there, sends its standard output to OUT.TXT and writes
the exit status as `IF ERRORLEVEL` sees it. DOSBox's shell creates a
redirection's file even when the IF is false, so each level has a file of its
own, LEVEL1.TXT to LEVEL3.TXT, which holds text only when the status reaches
that level.

Two emulators: Debian's DOSBox 0.74 (a 386 or later; its VER SET makes DOS
report an older version) and DOSBox-X from the npm package `emulators`, run
by node, whose CPU can be an 8086. DOSBox-X keeps no empty folder, so every
folder made here holds a file.

DOSBox-X's WebAssembly build fails now and then ("null function or function
signature mismatch", in its DOS_CloseFile called from DOS_Terminate) when a
program ends whose standard output the shell sent to a file: about one end
in a hundred, on any drive, loaded machine or not; never when the output
went to the console or NUL. So under DOSBox-X the cases' output goes to the
console, between lines that name each case's folder, and the runner takes
it from there into OUT.TXT (but for a batch file's, see is_batch); a session
that fails all the same runs again.
"""

import os
import re
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from cases import DIRECTORY, set_up

HERE = Path(__file__).resolve().parent
NODE_RUNNER = HERE.parent / "dos" / "dosbox_x.js"
BOOT_RUNNER = HERE.parent / "dos" / "boot_dosbox_x.js"
# The machines that one test boots side by side; the build's tests reserve as
# many processors for it.
BOOTS_AT_ONCE = min(4, os.cpu_count() or 1)
SYSTEMS = HERE.parent / "dos" / "systems"

DOSBOX_CONFIG = """\
[sdl]
output=surface
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "{drive}"
{floppy}
c:
call RUN.BAT
exit
"""

LEVELS = (1, 2, 3)
STATUS_LINES = "\r\n".join(f"IF ERRORLEVEL {level} ECHO reached> LEVEL{level}.TXT"
                           for level in LEVELS)
PLACEHOLDER = "KEEP.TXT"
DONE = "DONE.TXT"
# Under DOSBox-X: the console as the session left it, and the lines that
# bracket each case's output there.
CONSOLE = "CONSOLE.TXT"
OUTPUT_BEGINS, OUTPUT_ENDS = "[[output of {}]]", "[[end of {}]]"


def tail(case, folder):
    """The command tail as typed: a case may give it whole, tabs and all, and
    name its own folder in it as {folder}."""
    typed = getattr(case, "tail", None)
    if typed:
        return typed.replace("{folder}", folder)
    return " " + " ".join(a.replace("/", "\\") for a in case.args)


def is_batch(case):
    """A case that runs a batch file: the shell's own output (ECHO, COPY) shows
    on DOSBox-X's console even where it was sent elsewhere, so such a case's
    output is taken from a file there too."""
    return getattr(case, "command", "").upper().startswith("CALL ")


def command(case, folder):
    """A case may give its whole command line, to start another program, and
    name its own folder in it as {folder}."""
    whole = getattr(case, "command", None)
    if whole:
        return whole.replace("{folder}", folder)
    return f"C:\\{case.program.upper()}.COM{tail(case, folder)}"


def find(folder, name):
    """DOS names are case-blind; the host folder is not."""
    path = Path(folder)
    for part in name.split("/"):
        matches = [p for p in path.iterdir() if p.name.upper() == part.upper()] \
            if path.is_dir() else []
        path = matches[0] if matches else path / part
    return path


def keep_folders(case, folder):
    folder.joinpath(PLACEHOLDER).write_bytes(b"")
    for name, content in case.before.items():
        if content is DIRECTORY:
            folder.joinpath(name, PLACEHOLDER).write_bytes(b"")


class DosRun:
    """Runs every case in one session of `emulator`: "dosbox" or "dosbox-x".
    `dos_version` (major, minor) is what DOS reports, where the emulator can
    be told; `cpu` is DOSBox-X's cputype; `floppy`, an image that DOSBox
    0.74 mounts as drive A:."""

    def __init__(self, cases, programs, scratch, emulator="dosbox", dos_version=None,
                 cpu="8086", floppy=None):
        self.floppy = floppy
        self.programs = programs
        self.dos_version = dos_version
        self.folders = {case.name: f"C{number:03d}" for number, case in enumerate(cases, 1)}
        if emulator == "dosbox":
            self.drive = self.results = Path(scratch, "drive")
            self.make_drive(self.drive, cases)
            self.run_dosbox(scratch)
        else:
            # DOSBox-X runs the cases a part at a time, each a session of its own.
            self.results = Path(scratch, "results")
            self.results.mkdir()
            for start in range(0, len(cases), self.DOSBOX_X_PART):
                drive = Path(scratch, f"drive{start}")
                part = cases[start:start + self.DOSBOX_X_PART]
                self.make_drive(drive, part, to_console=True)
                self.run_dosbox_x(drive, Path(scratch, f"results{start}"), cpu, part)
        if not self.results.joinpath(DONE).is_file():
            raise RuntimeError(f"{emulator} did not run the whole batch")

    # A session that the emulator's fault ends (see above) loses less when
    # it is short.
    DOSBOX_X_PART = 12

    def make_drive(self, drive, cases, to_console=False):
        """A folder as drive C:: the programs, a folder for each case, and RUN.BAT."""
        drive.mkdir()
        for program in self.programs:
            shutil.copy(program, drive)
        batch = ["@ECHO OFF"]
        if self.dos_version:
            batch.append(f"VER SET {self.dos_version[0]} {self.dos_version[1]}")
        for case in cases:
            folder = self.folders[case.name]
            drive.joinpath(folder).mkdir()
            set_up(case, drive / folder)
            keep_folders(case, drive / folder)
            if to_console and not is_batch(case):
                batch += [f"CD \\{folder}", f"ECHO {OUTPUT_BEGINS.format(folder)}",
                          command(case, folder), f"ECHO {OUTPUT_ENDS.format(folder)}", STATUS_LINES]
            else:
                batch += [f"CD \\{folder}", f"{command(case, folder)}> OUT.TXT", STATUS_LINES]
        batch += ["CD \\", f"ECHO done> {DONE}"]
        drive.joinpath("RUN.BAT").write_bytes("\r\n".join(batch).encode("latin-1") + b"\r\n")

    def run_dosbox_x(self, drive, results, cpu, cases, attempts=6):
        # A session that the emulator's fault ends (the runner ends with 3)
        # runs again, a few times at most, and says so. What it left joins
        # the results, each case's output from the console into its OUT.TXT.
        for attempt in range(1, attempts + 1):
            shutil.rmtree(results, ignore_errors=True)
            results.mkdir()
            result = subprocess.run(["node", str(NODE_RUNNER), str(drive), str(results), cpu],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                    timeout=180)
            if result.returncode == 0:
                break
            crashed = result.returncode == 3
            if not crashed or attempt == attempts:
                raise RuntimeError(f"DOSBox-X failed: {result.stderr.decode(errors='replace')[-2000:]}")
            print(f"DOSBox-X crashed (attempt {attempt} of {attempts}): "
                  f"{result.stderr.decode(errors='replace').strip()[-300:]}; running the batch again",
                  file=sys.stderr)
        console = results.joinpath(CONSOLE).read_bytes()
        for case in cases:
            folder = self.folders[case.name]
            begins = (OUTPUT_BEGINS.format(folder) + "\r\n").encode()
            ends = (OUTPUT_ENDS.format(folder) + "\r\n").encode()
            if is_batch(case):
                continue
            start, end = console.find(begins), console.find(ends)
            if start < 0 or end < start:
                raise RuntimeError(f"DOSBox-X's console holds no output of {folder}")
            results.joinpath(folder, "OUT.TXT").write_bytes(console[start + len(begins):end])
        shutil.copytree(results, self.results, dirs_exist_ok=True)

    def run_dosbox(self, scratch):
        config = Path(scratch, "dosbox.conf")
        floppy = f'imgmount a "{self.floppy}" -t floppy' if self.floppy else ""
        config.write_text(DOSBOX_CONFIG.format(drive=self.drive, floppy=floppy))
        environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        subprocess.run(["dosbox", "-conf", str(config), "-noconsole"], env=environment,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180,
                       check=True)

    def folder(self, case):
        return self.results / self.folders[case.name]

    def result(self, case):
        folder = self.folder(case)
        status = sum(1 for level in LEVELS if folder.joinpath(f"LEVEL{level}.TXT").is_file()
                     and folder.joinpath(f"LEVEL{level}.TXT").read_bytes().strip())
        return status, (folder / "OUT.TXT").read_bytes()

    def find(self, case):
        return lambda name: find(self.folder(case), name)


def on_real_dos(line):
    """A case's command line for a real COMMAND.COM booted from A:, which
    stands for the emulators' C:. COMMAND.COM 2.02 runs nothing named with a
    backslash: a program is run by its bare name from the case's folder,
    which holds a copy of it."""
    line = re.sub(r"^C:\\(\w+)\.COM", r"\1", line)
    return re.sub(r"\b([Cc]):", lambda drive: "A:" if drive.group(1) == "C" else "a:", line)


def mtools(*argv):
    subprocess.run(argv, check=True, capture_output=True, timeout=60)


class RealDosRun:
    """Runs each case on a real DOS kernel (`system`: a folder of
    tests/dos/systems) booted from a 1.44 MB floppy image of its own that
    holds the system, the programs and the case's folder, on `machine`: QEMU
    (a 486 or later) or DOSBox-X on an 8086. AUTOEXEC.BAT runs the case and
    ends QEMU with QEMUEXIT.COM (DOSBox-X's runner waits for DONE.TXT), and
    the image is then read back. One boot a case: on MS-DOS 2.00 with
    DOSBIOS, a batch that runs many programs from many folders comes to "EXEC
    failure" part-way, whatever the programs, and every case after it with
    it. The boots run side by side. `floppy`, an image of the tests' own, is
    drive B: of every boot."""

    def __init__(self, cases, programs, scratch, system, floppy=None, machine="qemu"):
        self.system_dir = SYSTEMS / system
        self.system = system
        self.machine = machine
        self.programs = programs
        self.floppy = floppy
        self.scratch = Path(scratch)
        self.results = self.scratch / "results"
        self.results.mkdir()
        self.folders = {case.name: f"C{number:03d}" for number, case in enumerate(cases, 1)}
        with ThreadPoolExecutor(max_workers=BOOTS_AT_ONCE) as pool:
            list(pool.map(self.run_case, cases))

    def run_case(self, case):
        folder = self.folders[case.name]
        stage = self.scratch / "stage" / folder
        stage.joinpath(folder).mkdir(parents=True)
        for program in self.programs:
            shutil.copy(program, stage)
            shutil.copy(program, stage / folder)
        set_up(case, stage / folder)
        keep_folders(case, stage / folder)
        # The root on the PATH, as a user's folder of programs: COMMAND.COM
        # for COMMAND /C, the programs and what lies beside them.
        batch = ["ECHO OFF", "PATH \\", f"CD \\{folder}",
                 f"{on_real_dos(command(case, folder))} > OUT.TXT", STATUS_LINES,
                 "CD \\", f"ECHO done> {DONE}", "QEMUEXIT"]
        stage.joinpath("AUTOEXEC.BAT").write_bytes(
            "\r\n".join(batch).encode("latin-1") + b"\r\n")
        image = self.scratch / f"{folder}.ima"
        self.make_boot_disk(image, stage)
        if self.machine == "qemu":
            self.boot_qemu(image)
        else:
            self.boot_dosbox_x(image)
        mtools("mcopy", "-s", "-n", "-i", str(image), f"::{folder}", str(self.results))
        if not mtools_exists(image, DONE):
            raise RuntimeError(f"{self.system} did not run the batch of {case.name}")

    def boot_qemu(self, image):
        drives = ["-drive", f"file={image},format=raw,if=floppy,index=0"]
        if self.floppy:
            drives += ["-drive", f"file={self.floppy},format=raw,if=floppy,index=1"]
        result = subprocess.run(
            ["qemu-system-i386", "-display", "none", "-m", "2", *drives, "-boot", "a",
             "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04", "-no-reboot"],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        # The exit device ends QEMU with (value << 1) | 1.
        if result.returncode != 1:
            raise RuntimeError(f"QEMU ended with {result.returncode}: {result.stderr[-2000:]!r}")

    def boot_dosbox_x(self, image, attempts=6):
        # As in DosRun.run_dosbox_x: the emulator's own crash (status 3) is
        # tried again from the same images, a few times at most.
        saved = [(path, path.read_bytes()) for path in [image, self.floppy] if path]
        for attempt in range(1, attempts + 1):
            result = subprocess.run(
                ["node", str(BOOT_RUNNER), str(image), "8086",
                 *([str(self.floppy)] if self.floppy else [])],
                stdin=subprocess.DEVNULL, capture_output=True, timeout=180)
            if result.returncode == 0:
                return
            if result.returncode != 3 or attempt == attempts:
                raise RuntimeError(f"DOSBox-X failed: {result.stderr[-2000:]!r}")
            print(f"DOSBox-X crashed (attempt {attempt} of {attempts}): "
                  f"{result.stderr.decode(errors='replace').strip()[-300:]}; booting again",
                  file=sys.stderr)
            for path, contents in saved:
                path.write_bytes(contents)

    def make_boot_disk(self, image, stage):
        mtools("mformat", "-C", "-f", "1440", "-B", str(self.system_dir / "bootsect.bin"),
               "-i", str(image), "::")
        # The boot sectors load the two system files from the first clusters
        # and the first two entries of the root.
        mtools("mcopy", "-i", str(image), str(self.system_dir / "IO.SYS"),
               str(self.system_dir / "MSDOS.SYS"), str(self.system_dir / "COMMAND.COM"), "::")
        if self.system == "msdos4":
            mtools("mattrib", "-i", str(image), "+s", "+h", "+r", "::IO.SYS", "::MSDOS.SYS")
            with open(image, "r+b") as disk:  # its boot sector reads BIOS drive 0, not 80h
                disk.seek(0x24)
                disk.write(b"\0")
        mtools("mcopy", "-s", "-i", str(image), *[str(p) for p in sorted(stage.iterdir())], "::")

    folder = DosRun.folder
    result = DosRun.result
    find = DosRun.find


def mtools_exists(image, name):
    return subprocess.run(["mdir", "-i", str(image), "::" + name], capture_output=True,
                          timeout=60).returncode == 0
