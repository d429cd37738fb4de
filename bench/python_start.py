#!/usr/bin/env python3
"""What the codec's .pth costs every Python program at its start: the build's
wheel installed in a fresh venv, `python -c pass` timed with the .pth in
place and moved aside, runs interleaved; prints each median and the
difference.

    bench/python_start.py [BUILD_DIR] [RUNS]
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
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 300


def cpu():
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return platform.processor()


def main():
    wheel = next((build / "python").glob("alternate_codec-*-py3-none-any.whl"))
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.executable, "-m", "venv", f"{folder}/venv"], check=True)
        python = f"{folder}/venv/bin/python"
        subprocess.run([python, "-m", "pip", "install", "-q", "--no-index",
                        "--disable-pip-version-check", str(wheel)], check=True)
        pth = next(Path(folder, "venv", "lib").glob("python3*/site-packages/alternate_codec.pth"))
        aside = pth.with_suffix(".aside")
        times = {"with": [], "without": []}
        for _ in range(runs):
            for case in ["with", "without"]:
                if case == "without":
                    pth.rename(aside)
                start = time.perf_counter()
                subprocess.run([python, "-c", "pass"], check=True)
                times[case].append(time.perf_counter() - start)
                if case == "without":
                    aside.rename(pth)
        with_pth = statistics.median(times["with"]) * 1000
        without = statistics.median(times["without"]) * 1000
        # The .pth's own line, timed inside fresh interpreters: what a start
        # spends on it, below the noise of a whole start.
        line = ("import time; t = time.perf_counter_ns(); exec(open(%r).read()); "
                "print(time.perf_counter_ns() - t)" % str(pth))
        own = statistics.median(
            int(subprocess.run([python, "-c", line], check=True, capture_output=True,
                               text=True).stdout) for _ in range(min(runs, 100))) / 1e6
        print(f"{time.strftime('%Y-%m-%d')}, {cpu()}, {os.cpu_count()} cores, Python "
              f"{platform.python_version()}; {runs} runs each, interleaved: with the .pth "
              f"{with_pth:.2f} ms, without {without:.2f} ms, difference {with_pth - without:.3f} ms; "
              f"the .pth's line itself {own:.4f} ms")


if __name__ == "__main__":
    main()
