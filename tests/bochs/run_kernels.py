#!/usr/bin/env python3
"""The kernels' check on an emulated PC whose CPU has every feature that a
kernel of the build may need: Debian's Bochs, as an Intel Tiger Lake (AVX-512
with VBMI), booting the boot sector and the program that follow, with no
system at all. The program's report comes on the emulated serial port; the
check passes when its last line says that every kernel ran and agrees.

    python3 run_kernels.py BOOT.bin PROGRAM.bin [CPU_MODEL]

Bochs is built with its debugger and a text screen (`term`), which wants a
terminal: it runs under script(1), given the debugger's "continue" to start.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

boot, program = Path(sys.argv[1]), Path(sys.argv[2])
model = sys.argv[3] if len(sys.argv) > 3 else "tigerlake"
bochs = shutil.which("bochs")
if not bochs:
    sys.exit("bochs is not installed (Debian: bochs bochsbios vgabios bochs-term): "
             "the kernels that this CPU cannot run are tested nowhere")

CONFIG = """\
megs: 64
cpu: model={model}, reset_on_triple_fault=0
romimage: file=/usr/share/bochs/BIOS-bochs-latest
vgaromimage: file=/usr/share/bochs/VGABIOS-lgpl-latest
ata0-master: type=disk, path=disk.img, mode=flat, cylinders={cylinders}, heads=16, spt=63
boot: disk
com1: enabled=1, mode=file, dev=serial.out
display_library: term
speaker: enabled=0
log: bochs.log
panic: action=fatal
error: action=report
info: action=ignore
debug: action=ignore
"""

with tempfile.TemporaryDirectory(prefix="alttopc-bochs-") as scratch:
    scratch = Path(scratch)
    sector = bytearray(boot.read_bytes())
    code = program.read_bytes()
    sectors = (len(code) + 511) // 512
    assert len(sector) == 512 and sector[510:] == b"\x55\xaa", "not a boot sector"
    assert sectors * 512 <= 0x90000 - 0x10000, "the program is too large for the boot sector's reads"
    sector[508:510] = sectors.to_bytes(2, "little")
    disk = bytes(sector) + code.ljust(sectors * 512, b"\0")
    cylinders = max(1, -(-len(disk) // (16 * 63 * 512)))
    (scratch / "disk.img").write_bytes(disk.ljust(cylinders * 16 * 63 * 512, b"\0"))
    (scratch / "bochsrc").write_text(CONFIG.format(model=model, cylinders=cylinders))
    (scratch / "commands").write_text("c\nquit\n")
    start = time.monotonic()
    try:
        subprocess.run(["script", "-qfec", f"{bochs} -q -f bochsrc -rc commands", "/dev/null"],
                       cwd=scratch, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env={**os.environ, "TERM": "xterm"}, timeout=900)
    except subprocess.TimeoutExpired:
        print("Bochs did not end within 15 minutes")
    report = (scratch / "serial.out").read_text(errors="replace") if (scratch / "serial.out").exists() else ""
    print(f"Bochs, CPU model {model}, {time.monotonic() - start:.0f} s:")
    print(report, end="")
    if not report.endswith("every kernel ran and agrees\n"):
        log = (scratch / "bochs.log").read_text(errors="replace").splitlines()
        print("Bochs's log ends:", *[line for line in log if "i[" not in line][-10:], sep="\n  ")
        sys.exit(1)
