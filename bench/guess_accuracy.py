#!/usr/bin/python3
"""How often altguess names a file's set, beside Debian's uchardet, chardet
and charset-normalizer, and how long each takes; then altguess's time beside
alttopc's on the same 64 MiB, interleaved.

The files are made from text that the model never saw: the translations of
the programs installed here (the gettext catalogs in /usr/share/locale), in
the twelve languages of the model, a few messages to a file, each file of at
least 80 bytes with at least two letters above U+007F, written in every set
that holds all of its characters: the alternate set (the build's codec), the
PC set, Windows-1252 (whose right verdict is `other`) and UTF-8. Each file's
text is also written in Windows-1252 as a word processor would write it, with
its quotes, apostrophes, dashes and ellipses, which that set alone holds.

    /usr/bin/python3 bench/guess_accuracy.py [BUILD_DIR] [--quick]

Debian's python3 is the one that has chardet and charset-normalizer.
"""
import glob
import os
import random
import re
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
ARGS = [a for a in sys.argv[1:] if not a.startswith("--")]
BUILD = Path(ARGS[0]) if ARGS else ROOT / "build"
QUICK = "--quick" in sys.argv
LANGUAGES = {"French": ["fr"], "German": ["de"], "Spanish": ["es"], "Portuguese": ["pt", "pt_BR"], "Italian": ["it"],
             "Catalan": ["ca"], "Dutch": ["nl"], "Swedish": ["sv"], "Danish": ["da"], "Norwegian": ["nb"],
             "Finnish": ["fi"], "Icelandic": ["is"]}
PER_LANGUAGE = 60 if QUICK else 360

# The build's codec registers the alternate set with Python's codecs.
sys.path.insert(0, str(BUILD / "python"))
import alternate_codec  # noqa: E402,F401

SETS = {"alternate": "alternate", "pc": "cp437", "windows-1252": "cp1252", "utf-8": "utf-8"}
RIGHT = {"alternate": "alternate", "pc": "pc", "windows-1252": "other", "utf-8": "utf-8", "typographic": "other"}
# What each peer must say to be right.
PEER_RIGHT = {"alternate": set(), "pc": {"ibm437", "cp437", "437"},
              "windows-1252": {"windows-1252", "cp1252", "iso-8859-1", "latin-1", "latin1", "iso-8859-15"},
              "utf-8": {"utf-8", "utf_8", "utf8"}}
PEER_RIGHT["typographic"] = PEER_RIGHT["windows-1252"]
GROUPS = [*SETS, "typographic"]


def messages(catalog):
    """The translations in a compiled gettext catalog."""
    data = Path(catalog).read_bytes()
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">"
    count, _, translations = struct.unpack(order + "III", data[8:20])
    for i in range(count):
        length, offset = struct.unpack(order + "II", data[translations + 8 * i:translations + 8 * i + 8])
        text = data[offset:offset + length].decode("utf-8", "replace")
        if "Content-Type:" not in text:
            yield from text.split("\0")


def texts(language, rng):
    pieces = []
    for code in LANGUAGES[language]:
        for catalog in sorted(glob.glob(f"/usr/share/locale/{code}/LC_MESSAGES/*.mo")):
            pieces.extend(m.strip() for m in messages(catalog) if len(m.strip()) > 20)
    rng.shuffle(pieces)
    made, current = [], ""
    for piece in pieces:
        current += piece + "\n"
        if len(current.encode()) >= rng.randint(80, 600):
            if sum(1 for c in current if ord(c) > 0x7F and c.isalpha()) >= 2:
                made.append(current)
            current = ""
        if len(made) == PER_LANGUAGE:
            break
    return made


def typographic(text):
    """The text as a word processor writes it."""
    text = re.sub(r'"([^"\n]*)"', "\u201c\\1\u201d", text)
    return text.replace("'", "\u2019").replace(" - ", " \u2013 ").replace("...", "\u2026")


def encoded(text, name):
    try:
        return text.encode(SETS[name])
    except UnicodeEncodeError:
        return None


def altguess(paths):
    words = {}
    for start in range(0, len(paths), 500):
        part = paths[start:start + 500]
        out = subprocess.run([str(BUILD / "altguess"), *part], capture_output=True, check=False).stdout.decode()
        for path, line in zip(part, out.splitlines()):
            words[path] = line[len(path) + 2:].split("  ")[0]
    return words


def peers():
    import chardet
    import charset_normalizer

    def uchardet(paths):
        out = subprocess.run(["uchardet", *paths], capture_output=True, check=False).stdout.decode().splitlines()
        return {p: line.rsplit(": ", 1)[-1].strip().lower() for p, line in zip(paths, out)}

    def by_chardet(paths):
        return {p: (chardet.detect(Path(p).read_bytes())["encoding"] or "none").lower() for p in paths}

    def by_normalizer(paths):
        answers = {}
        for p in paths:
            best = charset_normalizer.from_bytes(Path(p).read_bytes()).best()
            answers[p] = (best.encoding if best else "none").lower().replace("_", "-")
        return answers
    return {"uchardet": uchardet, "chardet": by_chardet, "charset-normalizer": by_normalizer}


def main():
    rng = random.Random(1)
    print(f"{time.strftime('%Y-%m-%d')}, {os.uname().nodename}; altguess: {BUILD / 'altguess'}")
    with tempfile.TemporaryDirectory(dir="/dev/shm") as scratch:
        files = []
        for language in LANGUAGES:
            for n, text in enumerate(texts(language, rng)):
                for name in SETS:
                    data = encoded(text, name)
                    if data is None:
                        continue
                    path = f"{scratch}/{language}-{n}.{name}"
                    Path(path).write_bytes(data)
                    files.append((path, name, language))
                written = typographic(text)
                data = encoded(written, "windows-1252")
                if written != text and data is not None:
                    path = f"{scratch}/{language}-{n}.typographic"
                    Path(path).write_bytes(data)
                    files.append((path, "typographic", language))
        paths = [p for p, _, _ in files]
        runs = {"altguess": altguess, **peers()}
        ok = True
        for runner, run in runs.items():
            start = time.perf_counter()
            answers = run(paths)
            seconds = time.perf_counter() - start
            print(f"{runner}: {len(paths)} files in {seconds:.2f} s")
            for name in GROUPS:
                mine = [p for p, s, _ in files if s == name]
                if runner == "altguess":
                    right = sum(answers.get(p) == RIGHT[name] for p in mine)
                    unsure = sum(answers.get(p) == "unsure" for p in mine)
                    other = {"alternate": "pc", "pc": "alternate"}.get(name)
                    crossed = sum(answers.get(p) == other for p in mine) if other else 0
                    share = right / len(mine)
                    target = 1.0 if name == "utf-8" else 0.99
                    ok &= share >= target and crossed <= 0.005 * len(mine)
                    print(f"  {name:>12}: {100 * share:6.2f}% right of {len(mine)} (target {100 * target:.0f}%), "
                          f"{unsure} unsure" + (f", {crossed} named {other} (target: at most 0.5%)" if other else ""))
                else:
                    right = sum(answers.get(p) in PEER_RIGHT[name] for p in mine)
                    print(f"  {name:>12}: {100 * right / len(mine):6.2f}% right of {len(mine)}")
        # Speed: 64 MiB of the PC set's text, altguess and alttopc in turn.
        big = Path(scratch) / "big.pc"
        text = "".join(t for t, in [(texts("German", random.Random(2))[0],)]).encode("cp437", "replace")
        with open(big, "wb") as out:
            while out.tell() < 64 << 20:
                out.write(text * 64)
        ratios = []
        for _ in range(5):
            t0 = time.perf_counter()
            subprocess.run([str(BUILD / "altguess"), str(big)], check=True, capture_output=True)
            t1 = time.perf_counter()
            subprocess.run([str(BUILD / "alttopc"), str(big), f"{big}.out"], check=True)
            t2 = time.perf_counter()
            os.unlink(f"{big}.out")
            ratios.append((t1 - t0) / (t2 - t1))
            print(f"  64 MiB: altguess {t1 - t0:.3f} s, alttopc {t2 - t1:.3f} s")
        ratio = statistics.median(ratios)
        ok &= ratio <= 2
        print(f"altguess / alttopc on 64 MiB: {ratio:.2f} (median of 5, target: at most 2)")
    sys.exit(0 if ok else 1)


main()
