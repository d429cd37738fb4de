#!/usr/bin/env python3
"""End-to-end timings of the built programs beside plain copies.

    python3 bench/end_to_end.py [BUILD_DIR] [--quick]

It first builds the benchmark's programs (`cmake --build BUILD --target
bench`), and says which kernel the shipped programs choose on this CPU.
Files live in /dev/shm, so the disk plays no part (where it is too small for
them, in the temporary folder, and the script says so). Each command is started
with posix_spawn and timed to its exit; its output file is removed first,
untimed, so that no run pays for freeing the last one's pages. Peak memory
comes from a separate run under /usr/bin/time, since a child started from
this process would inherit its high-water mark.
  1. 256 MiB of random bytes, then of text (5% of its bytes from 80h up):
     alttopc and pctoalt as they choose their kernel, the same with the AVX2
     kernels forced (where the build has them) and alttopc with the scalar
     kernel forced, dd bs=128K (the no-op copy at the hosts' block) and
     bs=4096, tr with alttopc's table, and cat, interleaved, 9 rounds after a
     warm-up: the median of each round's ratio to dd, cat and tr, since the
     machine's speed drifts between rounds more than within one.
  2. A 1 KiB file and an empty one: 300 runs each of alttopc and of cp,
     interleaved: medians, peak memory.
  3. 1 MiB to 1 GiB: alttopc's time per MiB and peak memory, which stay flat.
"""

import os
import platform
import shutil
import subprocess
import statistics
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
MIB = 1024 * 1024


def run(argv, stdin=None, stdout=None, output=None):
    """Seconds of one run of argv, after removing its output file."""
    if output:
        Path(output).unlink(missing_ok=True)
    actions = []
    if stdin:
        actions.append((os.POSIX_SPAWN_OPEN, 0, str(stdin), os.O_RDONLY, 0))
    if stdout:
        actions.append((os.POSIX_SPAWN_OPEN, 1, str(stdout),
                        os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644))
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(argv)}")
    return elapsed


def peak_kib(argv, scratch):
    """Peak resident KiB of one run of argv."""
    report = Path(scratch, "peak")
    run(["/usr/bin/time", "-f", "%M", "-o", str(report), *argv])
    return int(report.read_text().split()[-1])


def table_sets():
    table = bytes.fromhex((ROOT / "tests/fixtures/alt_to_pc.hex").read_text())
    octal = lambda values: "".join(f"\\{v:03o}" for v in values)
    return octal(range(256)), octal(table)


def write_random(path, size):
    with open(path, "wb") as out:
        for _ in range(size // MIB):
            out.write(os.urandom(MIB))
        out.write(os.urandom(size % MIB))


def text_mib():
    """A MiB of printable ASCII in lines, 5% of its bytes from 80h up."""
    noise = os.urandom(MIB)
    return bytes(0x80 + b % 128 if b < 13 else (10 if b == 13 else 32 + b % 95) for b in noise)


def write_text(path, size):
    block = text_mib()
    with open(path, "wb") as out:
        for _ in range(size // MIB):
            out.write(block)


def rounds_of(contenders, rounds):
    """Each contender's time in each round, all of them in every round."""
    for command in contenders.values():
        command()  # warm-up
    times = {name: [] for name in contenders}
    for _ in range(rounds):
        for name, command in contenders.items():
            times[name].append(command())
    return times


def interleaved(contenders, rounds):
    return {name: statistics.median(t) for name, t in rounds_of(contenders, rounds).items()}


def median_ratio(times, name, other):
    return statistics.median(a / b for a, b in zip(times[name], times[other]))


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    quick = "--quick" in sys.argv
    build = Path(args[0] if args else ROOT / "build").resolve()
    alttopc, pctoalt = str(build / "alttopc"), str(build / "pctoalt")
    subprocess.run(["cmake", "--build", str(build), "--target", "bench"], check=True,
                   stdout=subprocess.DEVNULL)
    forced = {name: str(build / "bench" / name)
              for name in ["alttopc-avx2", "pctoalt-avx2", "alttopc-scalar"]
              if (build / "bench" / name).exists()}
    cpuinfo = open("/proc/cpuinfo").read().splitlines()
    flags = next((l.split(":")[1].split() for l in cpuinfo if l.startswith("flags")), [])
    print(f"machine: {os.cpu_count()} cores, {platform.machine()}, "
          f"{next((l.split(':')[1].strip() for l in cpuinfo if 'model name' in l), '?')}, "
          f"{' '.join(f for f in ['avx2', 'avx512f', 'avx512bw', 'avx512vbmi'] if f in flags)}, "
          f"{time.strftime('%Y-%m-%d')}")
    # As the programs' start-up chooses (the system saving the registers too,
    # which Linux does wherever it reports the flags).
    vbmi = all(f in flags for f in ["avx512f", "avx512bw", "avx512vbmi"])
    chosen = "avx-512 vbmi" if vbmi else "avx2" if "avx2" in flags else "scalar"
    print(f"the programs choose the kernel: {chosen}")

    # In memory, where /dev/shm holds the largest file three times over (a
    # container's may be small); else in the system's temporary folder.
    largest = (64 if quick else 1024) * MIB
    in_memory = os.path.isdir("/dev/shm") and shutil.disk_usage("/dev/shm").free > 3 * largest
    print(f"files in {'/dev/shm' if in_memory else tempfile.gettempdir() + ', /dev/shm being too small'}")
    with tempfile.TemporaryDirectory(dir="/dev/shm" if in_memory else None) as scratch:
        work = Path(scratch)
        source, out = work / "source", work / "out"
        size = (16 if quick else 256) * MIB
        set1, set2 = table_sets()
        contenders = {
            "alttopc": lambda: run([alttopc, str(source), str(out)], output=out),
            "pctoalt": lambda: run([pctoalt, str(source), str(out)], output=out),
            **{name: (lambda p=path: run([p, str(source), str(out)], output=out))
               for name, path in forced.items()},
            "dd 128K": lambda: run(["dd", f"if={source}", f"of={out}", "bs=128K", "status=none"],
                                   output=out),
            "dd 4096": lambda: run(["dd", f"if={source}", f"of={out}", "bs=4096", "status=none"],
                                   output=out),
            "tr": lambda: run(["tr", set1, set2], stdin=source, stdout=out, output=out),
            "cat": lambda: run(["cat", str(source)], stdout=out, output=out),
        }
        for kind, write in [("random", write_random), ("text", write_text)]:
            write(source, size)
            run(["tr", set1, set2], stdin=source, stdout=work / "expected")
            run([alttopc, str(source), str(out)], output=out)
            assert out.read_bytes() == (work / "expected").read_bytes(), "alttopc and tr disagree"
            (work / "expected").unlink()

            print(f"== 1: {size // MIB} MiB of {kind}, 9 rounds after a warm-up")
            times = rounds_of(contenders, 9)
            for name, seconds in times.items():
                median = statistics.median(seconds)
                print(f"{name:14} {median:8.4f} s  {size / median / 1e6:8.0f} MB/s (median)")
            shipped = 1.15 if vbmi else 1.25
            for name, other, target in [("alttopc", "dd 128K", shipped), ("pctoalt", "dd 128K", shipped),
                                        ("alttopc-avx2", "dd 128K", 1.25), ("pctoalt-avx2", "dd 128K", 1.25),
                                        ("alttopc-scalar", "dd 128K", None), ("alttopc", "dd 4096", None),
                                        ("alttopc", "cat", 1.35), ("pctoalt", "cat", 1.35),
                                        ("alttopc", "tr", 0.55)]:
                if name in times:
                    goal = f"  (target: at most {target})" if target else ""
                    print(f"{name:14} / {other:7} {median_ratio(times, name, other):.3f}"
                          f" median of the rounds' ratios{goal}")
            source.unlink()
            out.unlink(missing_ok=True)

        for label, small_size in [("1 KiB", 1024), ("an empty file", 0)]:
            print(f"== 2: {label}, 300 runs each, interleaved, medians")
            small = work / "small"
            write_random(small, small_size)
            commands = {"alttopc": [alttopc, str(small), str(work / "small.out")],
                        "cp": ["cp", str(small), str(work / "small.out")]}
            times = rounds_of({name: (lambda c=c: run(c, output=work / "small.out"))
                               for name, c in commands.items()}, 300)
            for name, command in commands.items():
                print(f"{name:8} {statistics.median(times[name]) * 1e6:8.0f} us"
                      f"   peak {peak_kib(command, work)} KiB")
            print(f"alttopc / cp {median_ratio(times, 'alttopc', 'cp'):.2f} median of the runs' ratios"
                  " (target: no slower than 0.54, peak memory no more than cp's)")

        print("== 3: growth with size, 3 rounds each, medians")
        sizes = [1, 16, 64] if quick else [1, 16, 64, 256, 1024]
        for mib in sizes:
            write_random(source, mib * MIB)
            command = [alttopc, str(source), str(out)]
            seconds = interleaved({"alttopc": lambda: run(command, output=out)}, 3)["alttopc"]
            print(f"{mib:5} MiB  {seconds:8.4f} s  {seconds / mib * 1e3:7.3f} ms/MiB"
                  f"  peak {peak_kib(command, work)} KiB")
            source.unlink()


if __name__ == "__main__":
    main()
