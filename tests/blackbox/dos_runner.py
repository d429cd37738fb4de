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
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from cases import DIRECTORY, set_up

HERE = Path(__file__).resolve().parent
NODE_RUNNER = HERE.parent / "dos" / "dosbox_x.js"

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


def tail(case, folder):
    """The command tail as typed: a case may give it whole, tabs and all, and
    name its own folder in it as {folder}."""
    typed = getattr(case, "tail", None)
    if typed:
        return typed.replace("{folder}", folder)
    return " " + " ".join(a.replace("/", "\\") for a in case.args)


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
        self.drive = Path(scratch, "drive")
        self.drive.mkdir()
        for program in programs:
            shutil.copy(program, self.drive)
        self.folders = {}
        batch = ["@ECHO OFF"]
        if dos_version:
            batch.append(f"VER SET {dos_version[0]} {dos_version[1]}")
        for number, case in enumerate(cases, 1):
            folder = f"C{number:03d}"
            self.folders[case.name] = folder
            self.drive.joinpath(folder).mkdir()
            set_up(case, self.drive / folder)
            keep_folders(case, self.drive / folder)
            batch += [f"CD \\{folder}", f"{command(case, folder)}> OUT.TXT", STATUS_LINES]
        batch += ["CD \\", f"ECHO done> {DONE}"]
        self.drive.joinpath("RUN.BAT").write_bytes("\r\n".join(batch).encode("latin-1") + b"\r\n")
        if emulator == "dosbox":
            self.results = self.drive
            self.run_dosbox(scratch)
        else:
            self.results = Path(scratch, "results")
            self.run_dosbox_x(cpu)
        if not self.results.joinpath(DONE).is_file():
            raise RuntimeError(f"{emulator} did not run the whole batch")

    def run_dosbox_x(self, cpu, attempts=6):
        # DOSBox-X's WebAssembly build sometimes stops with "RuntimeError: null
        # function or function signature mismatch" part-way through a batch, a
        # fault of the emulator, not of the programs (the runner ends with 3):
        # the whole batch then runs again, a few times at most, and says so.
        for attempt in range(1, attempts + 1):
            shutil.rmtree(self.results, ignore_errors=True)
            self.results.mkdir()
            result = subprocess.run(["node", str(NODE_RUNNER), str(self.drive),
                                     str(self.results), cpu],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                    timeout=180)
            if result.returncode == 0:
                return
            crashed = result.returncode == 3
            if not crashed or attempt == attempts:
                raise RuntimeError(f"DOSBox-X failed: {result.stderr.decode(errors='replace')[-2000:]}")
            print(f"DOSBox-X crashed (attempt {attempt} of {attempts}); running the batch again",
                  file=sys.stderr)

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
