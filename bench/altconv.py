#!/usr/bin/env python3
"""altconv beside the floor that every way of writing a tree pays: `cp -r`
of the same tree, and `dd bs=128K` of the same large file; and alttopc's
own speed into the PC set. Rounds interleaved, medians of five; files in
/dev/shm, so that the disk's speed is no part of it.

    python3 bench/altconv.py [BUILD_DIR]

1. A tree of 10 000 small files (300 B to 6 KB) in 100 folders, a third each
   in the alternate set, the PC set and UTF-8: altconv into UTF-8 beside
   cp -r. Target: at most 1.0 times cp -r.
2. One 1 GiB file of French in the alternate set: altconv into UTF-8 beside
   dd bs=128K (target: at most 1.5 times), and altconv -t pc beside alttopc
   (target: as fast).
3. altconv's largest resident set for trees of 1 000 and of 10 000 files:
   bounded by the number of cores, not by the tree.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
BUILD = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build"
sys.path.insert(0, str(BUILD / "python"))
import alternate_codec  # noqa: E402,F401

TEXTS = ["Le garçon répète déjà la leçon près du château, où l'on déjeune.\n",
         "Die Bäume vor unserem Haus sind größer geworden, und die Kinder spielen fröhlich.\n",
         "El niño pequeño comió una manzana y después corrió hacia la estación.\n"]


def make_tree(root, folders, per_folder):
    rng = random.Random(1)
    for d in range(folders):
        folder = root / f"folder{d:03}"
        folder.mkdir(parents=True)
        for f in range(per_folder):
            text = rng.choice(TEXTS) * rng.randint(4, 80)
            codec = ("alternate", "cp437", "utf-8")[(d + f) % 3]
            (folder / f"file{f:03}.txt").write_bytes(text.encode(codec))


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def rounds(name, runs, clean):
    """Each command of `runs` in turn, five times; the medians."""
    times = {label: [] for label in runs}
    for _ in range(5):
        for label, command in runs.items():
            clean()
            times[label].append(timed(command))
    clean()
    medians = {label: statistics.median(t) for label, t in times.items()}
    print(f"{name}: " + ", ".join(f"{label} {m:.3f} s" for label, m in medians.items()))
    return medians


def largest_resident_set(command):
    made = subprocess.run(["/usr/bin/time", "-f", "%M", *command], check=True, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    return int(made.stderr.strip().splitlines()[-1])


def main():
    altconv, alttopc = str(BUILD / "altconv"), str(BUILD / "alttopc")
    print(f"{time.strftime('%Y-%m-%d %H:%M')}, {os.uname().nodename}, {os.cpu_count()} cores; {altconv}")
    ok = True
    with tempfile.TemporaryDirectory(dir="/dev/shm") as scratch:
        scratch = Path(scratch)
        make_tree(scratch / "tree", 100, 100)
        out = scratch / "out"
        clean = lambda: shutil.rmtree(out, ignore_errors=True)  # noqa: E731
        tree = rounds("10 000 files", {"altconv": [altconv, scratch / "tree", out],
                                       "cp -r": ["cp", "-r", scratch / "tree", out]}, clean)
        ratio = tree["altconv"] / tree["cp -r"]
        ok &= ratio <= 1.0
        print(f"  altconv / cp -r: {ratio:.2f} (target: at most 1.0)")

        big = scratch / "big.alt"
        line = "".join(TEXTS[0] * 40).encode("alternate")
        with open(big, "wb") as file:
            while file.tell() < 1 << 30:
                file.write(line * 64)
        result = scratch / "big.out"
        clean_file = lambda: result.unlink(missing_ok=True)  # noqa: E731
        large = rounds("1 GiB", {"altconv": [altconv, big, result],
                                 "dd": ["dd", f"if={big}", f"of={result}", "bs=128K", "status=none"],
                                 "altconv -t pc": [altconv, "-t", "pc", big, result],
                                 "alttopc": [alttopc, big, result]}, clean_file)
        into_utf8, into_pc = large["altconv"] / large["dd"], large["altconv -t pc"] / large["alttopc"]
        ok &= into_utf8 <= 1.5 and into_pc <= 1.0
        print(f"  altconv into UTF-8 / dd: {into_utf8:.2f} (target: at most 1.5); "
              f"altconv -t pc / alttopc: {into_pc:.2f} (target: at most 1.0)")
        big.unlink()

        shutil.rmtree(scratch / "tree")
        sets = {}
        for files in (1000, 10000):
            make_tree(scratch / f"tree{files}", files // 100, 100)
            sets[files] = largest_resident_set([altconv, scratch / f"tree{files}", scratch / f"out{files}"])
            print(f"  largest resident set, {files} files: {sets[files]} KiB")
        ok &= sets[10000] <= 1.25 * sets[1000]
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
