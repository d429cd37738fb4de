#!/usr/bin/python3
"""How often altguess names a file's set, beside Debian's uchardet, chardet
and charset-normalizer; whether the page's module says what altguess says
of every file; then altguess's time beside alttopc's on the same 64 MiB,
interleaved.

The files are made from text that the model never saw: the translations of
the programs installed here (the gettext catalogs in /usr/share/locale), in
the sixteen languages of the model, and frames, menus and price lists
written here around them. Each text is written in every set that holds all
of its characters: the alternate set (the build's codec), the PC set, the
Western sets (Windows-1252, code page 850, Mac Roman), those of central
Europe (Windows-1250, ISO-8859-2, code page 852) and of Cyrillic (KOI8-R,
Windows-1251, code page 866, ISO-8859-5), UTF-8, and UTF-16 with its mark.
The shapes:

    line         one message, 20 to 80 bytes
    paragraph    messages, one a line, 200 to 1 500 bytes
    long         messages, one a line, 4 to 16 KiB
    menu         a title and six to nine items in a frame of ASCII
    box menu     the same in a frame of box drawing (the PC sets)
    price list   items, dots and prices with a currency sign of the set
    typographic  a paragraph with a word processor's quotes, apostrophes,
                 dashes and ellipses (the sets that hold them)

A text is at home in a set made for its language's part of the world that
holds the language's core letters (those of guess/language_model.hpp:
Polish in Windows-1250, Russian in KOI8-R, French in the PC set, but not
Icelandic there, without ð), and a guest in another set that happens to
hold its characters (a German text in ISO-8859-2, a Hungarian one without ő
and ű in the PC set): the targets are checked on the files at home, and
the guests' figures are shown beside them.

A verdict is right when the set it names reads the file as the text it was
made from (a set that reads it alike is as right), `unsure` when it says
so, and WRONG when the set it names reads other text: what a conversion by
the verdict would garble. The same holds for the peers, by the codec that
each names.

    /usr/bin/python3 bench/guess_accuracy.py [BUILD_DIR] [--quick] [--misses]

Debian's python3 is the one that has chardet and charset-normalizer.
"""
import codecs
import glob
import multiprocessing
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
# --misses: each file that altguess does not name right, with its words.
MISSES = "--misses" in sys.argv
LANGUAGES = {"French": ["fr"], "German": ["de"], "Spanish": ["es"], "Portuguese": ["pt", "pt_BR"], "Italian": ["it"],
             "Catalan": ["ca"], "Dutch": ["nl"], "Swedish": ["sv"], "Danish": ["da"], "Norwegian": ["nb"],
             "Finnish": ["fi"], "Icelandic": ["is"], "Russian": ["ru"], "Polish": ["pl"], "Czech": ["cs"],
             "Hungarian": ["hu"]}
PER_SHAPE = 15 if QUICK else 60

# The build's codec registers the alternate set with Python's codecs.
sys.path.insert(0, str(BUILD / "python"))
import alternate_codec  # noqa: E402,F401

# Each set by the name the tables give it, and its codec.
SETS = {"alternate": "alternate", "pc": "cp437", "windows-1252": "cp1252", "cp850": "cp850", "mac-roman": "mac_roman",
        "windows-1250": "cp1250", "iso-8859-2": "iso8859_2", "cp852": "cp852", "koi8-r": "koi8_r",
        "windows-1251": "cp1251", "cp866": "cp866", "iso-8859-5": "iso8859_5", "utf-8": "utf-8", "utf-16le": "utf-16",
        "utf-16be": "utf-16"}
# The sets that hold box drawing.
BOX_SETS = {"pc", "cp850", "cp852", "cp866"}
SHAPES = ["line", "paragraph", "long", "menu", "box menu", "price list", "typographic"]
# The sets that the targets name, beside the rule of at most 0.5% WRONG in each.
OWN = {"alternate", "pc"}
WESTERN = {"windows-1252", "cp850", "mac-roman"}
UNICODE = {"utf-8", "utf-16le", "utf-16be"}
CENTRAL = {"windows-1250", "iso-8859-2", "cp852"}
CYRILLIC = {"koi8-r", "windows-1251", "cp866", "iso-8859-5"}
REGION_OF_LANGUAGE = {"Polish": "central", "Czech": "central", "Hungarian": "central", "Russian": "cyrillic"}


def core_letters():
    """Each language's core letters, as the model gives them."""
    model = (ROOT / "guess/language_model.hpp").read_text(encoding="utf-8")
    return {name: letters for letters, name in re.findall(r'U"([^"]*)", // (\w+)', model)}


CORE = core_letters()


def at_home(name, language):
    """Whether a set was made for the language (UTF-8 and UTF-16 for all)."""
    region = "central" if name in CENTRAL else "cyrillic" if name in CYRILLIC else "western"
    if name in UNICODE:
        return True
    return REGION_OF_LANGUAGE.get(language, "western") == region and encoded(CORE[language], name) is not None


def target(name, shape):
    """The share right that the targets ask of a set in a shape, or None."""
    if name in UNICODE:
        return 1.0
    if name in OWN | WESTERN:
        return {"line": 0.80, "menu": 0.95, "box menu": 0.95}.get(shape, 0.99)
    return None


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
            yield from (m.strip() for m in text.split("\0"))


def high_letters(text):
    return sum(1 for c in text if ord(c) > 0x7F and c.isalpha())


def catalog_messages(language):
    found = set()
    for code in LANGUAGES[language]:
        for catalog in sorted(glob.glob(f"/usr/share/locale/{code}/LC_MESSAGES/*.mo")):
            found.update(m for m in messages(catalog) if "\ufffd" not in m and "\t" not in m)
    return sorted(found)


def lines_of(pieces, rng, low, high):
    """Messages one a line, whose UTF-8 comes to between low and high bytes."""
    size, made = rng.randint(low, high), ""
    while len(made.encode()) < size:
        made += rng.choice(pieces) + "\n"
    return made


def framed(title, items, box):
    width = max(len(t) for t in [title, *items]) + 2
    top, middle, bottom, side = ("╔═╗", "╟─╢", "╚═╝", "║") if box else ("+-+", "+-+", "+-+", "|")
    rule = lambda corners: corners[0] + corners[1] * width + corners[2] + "\n"  # noqa: E731
    body = [f"{side} {text.ljust(width - 1)}{side}\n" for text in items]
    return rule(top) + f"{side} {title.ljust(width - 1)}{side}\n" + rule(middle) + "".join(body) + rule(bottom)


def price_list(items, sign, rng):
    width = max(len(t) for t in items) + 6
    return "".join(f"{item} {'.' * (width - len(item))} {rng.randint(1, 999)},{rng.randint(0, 99):02} {sign}\n"
                   for item in items)


def typographic(text):
    """The text as a word processor writes it."""
    text = re.sub(r'"([^"\n]*)"', "\u201c\\1\u201d", text)
    return text.replace("'", "\u2019").replace(" - ", " \u2013 ").replace("...", "\u2026")


def shaped(language, rng):
    """For each shape, its texts in the language, and, for price lists, the
    sign that each set writes its prices with."""
    pieces = catalog_messages(language)
    short = [p for p in pieces if 20 <= len(p.encode()) <= 80 and "\n" not in p]
    items = [p for p in pieces if 4 <= len(p) <= 36 and "\n" not in p and not p.endswith(":")]
    texts = {shape: [] for shape in SHAPES}
    for _ in range(40 * PER_SHAPE):
        if all(len(made) >= PER_SHAPE for made in texts.values()):
            break
        choice = {
            "line": lambda: rng.choice(short) + "\n",
            "paragraph": lambda: lines_of(pieces, rng, 200, 1500),
            "long": lambda: lines_of(pieces, rng, 4096, 16384),
            "menu": lambda: framed(rng.choice(items), rng.sample(items, rng.randint(6, 9)), False),
            "box menu": lambda: framed(rng.choice(items), rng.sample(items, rng.randint(6, 9)), True),
            "price list": lambda: price_list(rng.sample(items, rng.randint(5, 12)), rng.choice("£¥¢€"), rng),
            "typographic": lambda: typographic(lines_of(pieces, rng, 200, 1500)),
        }
        for shape, make in choice.items():
            if len(texts[shape]) < PER_SHAPE:
                text = make()
                if high_letters(text) >= 2 and (shape != "typographic" or re.search("[\u2018-\u2026]", text)):
                    texts[shape].append(text)
    return texts


def encoded(text, name):
    try:
        data = text.encode(SETS[name])
    except UnicodeEncodeError:
        return None
    if name == "utf-16le":
        return b"\xff\xfe" + text.encode("utf-16-le")
    if name == "utf-16be":
        return b"\xfe\xff" + text.encode("utf-16-be")
    return data


def reads_as(data, codec):
    try:
        return data.decode(codec)
    except (UnicodeDecodeError, LookupError):
        return None


# The codec that each of altguess's verdicts reads a file by.
VERDICT_CODEC = {"ascii": "ascii", "utf-8": "utf-8", "utf-16": "utf-16", "alternate": "alternate", "pc": "cp437"}
# The codec by each of the sets that altguess's words name.
NAMED_CODEC = {"the alternate set": "alternate", "the PC set": "cp437", "Windows-1252 / ISO-8859-1": "cp1252",
               "code page 850": "cp850", "Mac Roman": "mac_roman", "Windows-1250": "cp1250", "ISO-8859-2": "iso8859_2",
               "code page 852": "cp852", "KOI8-R": "koi8_r", "Windows-1251": "cp1251", "code page 866": "cp866",
               "ISO-8859-5": "iso8859_5"}


def altguess_codec(line):
    """The codec that altguess's line says a file is in, "unsure", or None."""
    verdict, _, words = line.partition("  ")
    if verdict == "unsure":
        return "unsure"
    if verdict == "other":
        return NAMED_CODEC.get(words)
    return VERDICT_CODEC.get(verdict)


def altguess(paths):
    lines = {}
    for start in range(0, len(paths), 500):
        part = paths[start:start + 500]
        out = subprocess.run([str(BUILD / "altguess"), *part], capture_output=True, check=False).stdout.decode()
        for path, line in zip(part, out.splitlines()):
            lines[path] = line[len(path) + 2:]
    return lines


def module_lines(paths):
    """What the page's module says of each file (bench/guess_in_module.mjs)."""
    run = subprocess.run(["node", str(ROOT / "bench/guess_in_module.mjs"), str(BUILD / "web/plain.wasm")],
                         input="\n".join(paths) + "\n", capture_output=True, text=True, check=True)
    return dict(zip(paths, run.stdout.splitlines()))


def by_uchardet(paths):
    answers = {}
    for start in range(0, len(paths), 500):
        part = paths[start:start + 500]
        out = subprocess.run(["uchardet", *part], capture_output=True, check=False).stdout.decode().splitlines()
        answers.update((p, line.rsplit(": ", 1)[-1].strip().lower()) for p, line in zip(part, out))
    return answers


def chardet_of(path):
    import chardet
    return path, (chardet.detect(Path(path).read_bytes())["encoding"] or "none").lower()


def normalizer_of(path):
    import charset_normalizer
    best = charset_normalizer.from_bytes(Path(path).read_bytes()).best()
    return path, (best.encoding if best else "none").lower()


def pooled(work):
    def run(paths):
        with multiprocessing.Pool() as pool:
            return dict(pool.map(work, paths, chunksize=64))
    return run


def peer_codec(name):
    if name in ("none", "unknown", "ascii/unknown", ""):
        return "unsure"
    try:
        return codecs.lookup(name).name
    except LookupError:
        return None


def tally(files, codec_of):
    """For each set and shape, at home and as guests: how many files, right,
    unsure and WRONG."""
    counts = {}
    for path, name, shape, text, home in files:
        entry = counts.setdefault((name, shape, home), [0, 0, 0, 0])
        entry[0] += 1
        codec = codec_of(path)
        if codec == "unsure":
            entry[2] += 1
        elif codec is not None and reads_as(Path(path).read_bytes(), codec) == text:
            entry[1] += 1
        else:
            entry[3] += 1
    return counts


def report(runner, counts, seconds, checked):
    ok = True
    print(f"{runner}: {sum(c[0] for c in counts.values())} files in {seconds:.2f} s")
    for home in (True, False):
        print("  at home:" if home else "  guests (no target):")
        for name in SETS:
            cells = []
            for shape in SHAPES:
                total, right, unsure, wrong = counts.get((name, shape, home), [0, 0, 0, 0])
                if total == 0:
                    continue
                goal = target(name, shape)
                missed = checked and home and ((goal is not None and right < goal * total) or wrong > 0.005 * total)
                ok &= not missed
                cells.append(f"{shape} {100 * right / total:.1f}/{100 * unsure / total:.1f}/{100 * wrong / total:.1f}"
                             + (f" of {total}" if not QUICK else "") + (" MISSED" if missed else ""))
            if cells:
                print(f"  {name:>12}: " + ", ".join(cells))
    return ok


def summary(tallies):
    """The files at home, as a table of Markdown: for each set, altguess's
    right share in texts of a paragraph or more, in single lines and in
    menus, and its WRONG share in all; then each peer's right share in all."""
    groups = {"paragraph or more": ["paragraph", "long", "price list", "typographic"], "line": ["line"],
              "menu": ["menu", "box menu"]}
    share = lambda part, whole: f"{100 * part / whole:.1f}%" if whole else "-"  # noqa: E731
    peers = [name for name in tallies if name != "altguess"]
    print("| set | files | " + " | ".join(f"altguess, {g}" for g in groups) + " | altguess WRONG | "
          + " | ".join(peers) + " |")
    print("|---" * (3 + len(groups) + len(peers)) + "|")
    for name in SETS:
        cells = lambda runner, shapes: [tallies[runner].get((name, shape, True), [0, 0, 0, 0])  # noqa: E731
                                        for shape in shapes]
        every = cells("altguess", SHAPES)
        files = sum(c[0] for c in every)
        if not files:
            continue
        row = [name, str(files)]
        for shapes in groups.values():
            part = cells("altguess", shapes)
            row.append(share(sum(c[1] for c in part), sum(c[0] for c in part)))
        row.append(share(sum(c[3] for c in every), files))
        row += [share(sum(c[1] for c in cells(peer, SHAPES)), files) for peer in peers]
        print("| " + " | ".join(row) + " |")


def speed(scratch):
    """altguess beside alttopc on 64 MiB of the PC set's text, in turn."""
    big = Path(scratch) / "big.pc"
    text = "".join(catalog_messages("German")[:400]).encode("cp437", "replace")
    with open(big, "wb") as out:
        while out.tell() < 64 << 20:
            out.write(text)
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
    print(f"altguess / alttopc on 64 MiB: {ratio:.2f} (median of 5, target: at most 2)")
    return ratio <= 2


def main():
    rng = random.Random(1)
    print(f"{time.strftime('%Y-%m-%d %H:%M')}, {os.uname().nodename}; altguess: {BUILD / 'altguess'}")
    print("each cell: shape right/unsure/WRONG, in % of the files of that set and shape")
    with tempfile.TemporaryDirectory(dir="/dev/shm") as scratch:
        files = []
        for language in LANGUAGES:
            for shape, texts in shaped(language, rng).items():
                for n, text in enumerate(texts):
                    for name in SETS:
                        if shape == "box menu" and name not in BOX_SETS | UNICODE:
                            continue
                        data = encoded(text, name)
                        if data is None:
                            continue
                        path = f"{scratch}/{language}-{shape.replace(' ', '_')}-{n}.{name}"
                        Path(path).write_bytes(data)
                        files.append((path, name, shape, text, at_home(name, language)))
        paths = [p for p, *_ in files]
        start = time.perf_counter()
        lines = altguess(paths)
        seconds = time.perf_counter() - start
        tallies = {"altguess": tally(files, lambda p: altguess_codec(lines.get(p, "")))}
        ok = report("altguess", tallies["altguess"], seconds, True)
        if MISSES:
            for path, name, shape, text, _ in files:
                codec = altguess_codec(lines.get(path, ""))
                if codec is None or reads_as(Path(path).read_bytes(), codec) != text:
                    print(f"MISS {name} {shape} {lines.get(path)!r}: {text[:300]!r}")
        module = module_lines(paths)
        differ = [p for p in paths if module.get(p) != lines.get(p)]
        print(f"the page's module and altguess differ on {len(differ)} of {len(paths)} files"
              + "".join(f"\n  {p}: {lines.get(p)!r} / {module.get(p)!r}" for p in differ[:10]))
        ok &= not differ
        peers = {"uchardet": by_uchardet, "chardet": pooled(chardet_of), "charset-normalizer": pooled(normalizer_of)}
        for runner, run in peers.items():
            start = time.perf_counter()
            answers = run(paths)
            seconds = time.perf_counter() - start
            tallies[runner] = tally(files, lambda p: peer_codec(answers.get(p, "none")))
            report(runner, tallies[runner], seconds, False)
        summary(tallies)
        ok &= speed(scratch)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
