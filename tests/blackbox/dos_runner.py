"""Runs cases against the DOS programs: one DOSBox session runs them all.

Each case gets a folder of its own on drive C:, holding its files; a batch
file runs each case there, sends its standard output to OUT.TXT and writes
the exit status as `IF ERRORLEVEL` sees it. DOSBox's shell creates a
redirection's file even when the IF is false, so each level has a file of its
own, LEVEL1.TXT to LEVEL3.TXT, which holds text only when the status reaches
that level.
"""

import os
import shutil
import subprocess
from pathlib import Path

from cases import set_up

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
c:
call RUN.BAT
exit
"""

LEVELS = (1, 2, 3)
STATUS_LINES = "\r\n".join(f"IF ERRORLEVEL {level} ECHO reached> LEVEL{level}.TXT"
                           for level in LEVELS)


def under_version(case, lines):
    """A case may ask DOSBox to report an older DOS for its run."""
    version = getattr(case, "dos_version", None)
    if not version:
        return lines
    return [f"VER SET {version[0]} {version[1]}", *lines, "VER SET 5 0"]


def tail(case):
    """The command tail as typed: a case may give it whole, tabs and all."""
    return getattr(case, "tail", None) or " " + " ".join(a.replace("/", "\\") for a in case.args)


def find(folder, name):
    """DOS names are case-blind; the host folder is not."""
    path = Path(folder)
    for part in name.split("/"):
        matches = [p for p in path.iterdir() if p.name.upper() == part.upper()] \
            if path.is_dir() else []
        path = matches[0] if matches else path / part
    return path


class DosRun:
    def __init__(self, cases, com_dir, scratch):
        self.drive = Path(scratch, "drive")
        self.drive.mkdir()
        for program in ("ALTTOPC.COM", "PCTOALT.COM"):
            shutil.copy(Path(com_dir, program), self.drive)
        self.folders = {}
        batch = ["@ECHO OFF"]
        for number, case in enumerate(cases, 1):
            folder = f"C{number:03d}"
            self.folders[case.name] = self.drive / folder
            self.folders[case.name].mkdir()
            set_up(case, self.folders[case.name])
            run = f"C:\\{case.program.upper()}.COM{tail(case)}> OUT.TXT"
            batch += [f"CD \\{folder}", *under_version(case, [run, STATUS_LINES])]
        batch.append("CD \\")
        self.drive.joinpath("RUN.BAT").write_bytes("\r\n".join(batch).encode("latin-1") + b"\r\n")
        config = Path(scratch, "dosbox.conf")
        config.write_text(DOSBOX_CONFIG.format(drive=self.drive))
        environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        subprocess.run(["dosbox", "-conf", str(config), "-noconsole"], env=environment,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600,
                       check=True)

    def result(self, case):
        folder = self.folders[case.name]
        status = sum(1 for level in LEVELS
                     if folder.joinpath(f"LEVEL{level}.TXT").read_bytes().strip())
        return status, (folder / "OUT.TXT").read_bytes(), folder

    def find(self, case):
        return lambda name: find(self.folders[case.name], name)
