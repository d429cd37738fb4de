#!/usr/bin/env python3
"""The module for glibc's iconv beside glibc's own CP437 module, on the same
256 MiB in memory (/dev/shm), both ways, rounds interleaved: the alternate
set's bytes read as ALTERNATE and as CP437 into UTF-8, and UTF-8 text of
today (with characters that neither set holds) into ALTERNATE//TRANSLIT and
CP437//TRANSLIT. Prints the CPU, the module's size, each command's median
time and the median of the per-round ratios.

    bench/gconv_module.py [BUILD_DIR] [ROUNDS]
"""
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build")
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
module = build / "gconv" / "ALTERNATE.so"
size = 256 << 20


def cpu():
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return platform.processor()


def timed(command, source):
    environment = dict(os.environ, GCONV_PATH=str(module.parent), LC_ALL="C.UTF-8")
    with open(source, "rb") as data, open(os.devnull, "wb") as sink:
        start = time.perf_counter()
        subprocess.run(command, stdin=data, stdout=sink, env=environment, check=True)
        return time.perf_counter() - start


def main():
    scratch = Path(tempfile.mkdtemp(dir="/dev/shm"))
    try:
        # Text with 5% of its bytes from A0h up, in the alternate set; and
        # today's text in UTF-8, which both sets must replace in part.
        line = b"Le menu du jour: " + bytes([0xC5, 0xC0, 0xA1]) + b" 12,50 " + bytes([0xBB]) + \
            b" -- " + b"x" * 40 + b"\n"
        alternate = scratch / "text.alt"
        alternate.write_bytes(line * (size // len(line)))
        today = ("Le cœur “sage” – 5 € … l’été À, naïve façade " + "y" * 30 + "\n").encode()
        utf8 = scratch / "text.utf8.txt"
        utf8.write_bytes(today * (size // len(today)))
        cases = [
            ("to UTF-8", alternate, ["iconv", "-f", "ALTERNATE", "-t", "UTF-8"],
             ["iconv", "-f", "CP437", "-t", "UTF-8"]),
            ("from UTF-8, //TRANSLIT", utf8, ["iconv", "-f", "UTF-8", "-t", "ALTERNATE//TRANSLIT"],
             ["iconv", "-f", "UTF-8", "-t", "CP437//TRANSLIT"]),
        ]
        print(f"{time.strftime('%Y-%m-%d')}, {cpu()}, {os.cpu_count()} cores; "
              f"{module}: {module.stat().st_size} bytes; 256 MiB in /dev/shm, {rounds} rounds")
        for name, source, ours, theirs in cases:
            times = {"ours": [], "theirs": []}
            ratios = []
            for _ in range(rounds):
                a = timed(ours, source)
                b = timed(theirs, source)
                times["ours"].append(a)
                times["theirs"].append(b)
                ratios.append(a / b)
            print(f"{name}: ALTERNATE {statistics.median(times['ours']):.2f} s, "
                  f"CP437 {statistics.median(times['theirs']):.2f} s, "
                  f"ratio {statistics.median(ratios):.2f} ({min(ratios):.2f}-{max(ratios):.2f})")
    finally:
        for file in scratch.iterdir():
            file.unlink()
        scratch.rmdir()


if __name__ == "__main__":
    main()
