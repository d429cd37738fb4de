"""altguess on real files: a few strong cases of each verdict, the short and
plain ones, a DOS menu, CR LF text, UTF-8 cut inside its last character, one
text of each language in every set that holds it; its errors, its status,
standard input, and a name that holds ": " itself."""

import os
import re
import socket
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

BUILD = Path(__file__).resolve().parents[2] / "build"
PROGRAM_DIR = Path(os.environ.get("PROGRAM_DIR", BUILD))
ALTGUESS = PROGRAM_DIR / "altguess"
GCONV = Path(os.environ.get("GCONV_DIR", BUILD / "gconv"))
# LeakSanitizer cannot run under strace, which the sanitized build's tests use.
UNDER_PTRACE = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")

# A sentence of each language, written here, in the letters it uses.
SENTENCES = {
    "French": "Où est la fenêtre? Le garçon a déjà mangé sa crème brûlée près de l'église.",
    "German": "Die Bäume vor unserem Haus sind größer geworden, und die Kinder spielen fröhlich.",
    "Spanish": "El niño pequeño comió una manzana y después corrió hacia la estación.",
    "Portuguese": "A informação está disponível na página, mas não há tradução em português.",
    "Italian": "Perché la città è così bella? Perché ogni volta che c'è il sole, è più viva.",
    "Catalan": "L'avi ens va explicar què passava a la plaça quan la música sonava després de sopar.",
    "Dutch": "Na één week in het café wist hij dat zijn ideeën over de toekomst geënsceneerd waren.",
    "Swedish": "På söndag åker vi till sjön och äter middag på en gård nära skogen.",
    "Danish": "Vi så en lille sø bag gården, og børnene løb ned til stranden på øen.",
    "Norwegian": "Vi gikk på tur i skogen før frokost, og så en elg ved vannet bak gården vår.",
    "Finnish": "Kesällä kävimme järvellä uimassa, ja illalla söimme mansikoita pöydän ääressä.",
    "Icelandic": "Það var fallegt veður í dag og við fórum út á bátnum að veiða fisk.",
}
# And of the languages of the sets of central Europe and of Cyrillic, each
# of whose sets must read it, and never the alternate set or the PC set.
OTHER_SENTENCES = {
    "Polish": "Wczoraj wieczorem pojechałam z córką nad jezioro, gdzie łódź czekała przy brzegu.",
    "Czech": "Včera večer jsme šli s dětmi k řece, kde se koupali a hráli si až do tmy.",
    "Hungarian": "Tegnap este a gyerekekkel a folyóhoz mentünk, ahol fürödtek és sötétedésig játszottak.",
    "Russian": "Вчера вечером мы ходили с детьми к реке, где они купались и играли до темноты.",
}
OTHER_SETS = {"cp1250": "Windows-1250", "iso8859_2": "ISO-8859-2", "cp852": "code page 852",
              "koi8_r": "KOI8-R", "cp1251": "Windows-1251", "cp866": "code page 866", "iso8859_5": "ISO-8859-5"}


def encode(text, charset):
    """The text in a set: the alternate set through the build's module for
    iconv, the others through Python's codecs; None where a set lacks a
    character."""
    if charset == "alternate":
        made = subprocess.run(["iconv", "-f", "UTF-8", "-t", "ALTERNATE"], input=text.encode(),
                              capture_output=True, env=dict(os.environ, GCONV_PATH=str(GCONV)), timeout=60)
        return made.stdout if made.returncode == 0 else None
    try:
        return text.encode(charset)
    except UnicodeEncodeError:
        return None


class Altguess(unittest.TestCase):
    def setUp(self):
        self.assertTrue(ALTGUESS.is_file(), f"not built: {ALTGUESS}")
        self.folder = Path(tempfile.mkdtemp())
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", str(self.folder)]))

    def guess(self, *names, input=None):
        return subprocess.run([str(ALTGUESS), *map(str, names)], capture_output=True, input=input,
                              cwd=self.folder, timeout=60)

    def verdict_of(self, data):
        path = self.folder / "file"
        path.write_bytes(data)
        made = self.guess(path)
        self.assertEqual(made.returncode, 0, made.stderr)
        line = made.stdout.decode()
        self.assertTrue(line.startswith(f"{path}: ") and line.endswith("\n"), line)
        word, _, words = line[len(f"{path}: "):-1].partition("  ")
        return word, words

    def test_each_verdict(self):
        french = SENTENCES["French"] + "\r\n"
        menu = ("╔══════════════════╗\r\n║ 1. Données       ║\r\n║ 2. Quitter       ║\r\n"
                "╚══════════════════╝\r\n Votre choix: ")
        cases = [
            (b"", "empty", "no bytes"),
            (b"plain text\r\n", "ascii", "ASCII, the same text in every set"),
            (french.encode(), "utf-8", "UTF-8 text"),
            ("\ufeffcafé".encode(), "utf-8", "UTF-8 text"),
            ("tout à fait ".encode() + "é".encode()[:1], "utf-8", "UTF-8 text, cut inside its last character"),
            (encode(french, "alternate"), "alternate", "the alternate set (French)"),
            (encode(french, "cp437"), "pc", "the PC set (French)"),
            (encode(menu, "cp437"), "pc", "the PC set (French)"),
            # No letter above 7Fh: the set, and no language that ASCII's
            # words alone would name.
            (encode(menu.replace("Données", "Files").replace("Quitter", "Quit"), "cp437"), "pc", "the PC set"),
            (encode("Hello \u2500 world \u00ab quoted \u00bb \u00b1 5\u00b0\r\n" * 3, "cp437"), "pc", "the PC set"),
            (encode(french, "cp1252"), "other", "Windows-1252 / ISO-8859-1"),
            (encode("Ação, pão e informação: É À Ê Í Ó Ú.", "cp850"), "other", "code page 850"),
            (encode(SENTENCES["Spanish"], "mac_roman"), "other", "Mac Roman"),
            ("\ufeffcafé 😀\r\n".encode("utf-16-le"), "utf-16", "UTF-16 text, little-endian"),
            ("\ufeffcafé 😀\r\n".encode("utf-16-be"), "utf-16", "UTF-16 text, big-endian"),
            # A control code now and then, as in the 8-bit sets: still text.
            ("\ufeffDing \x07 dong, a bell rings once in this long line of plain text, and no more.\n".encode("utf-16-le"), "utf-16",
             "UTF-16 text, little-endian"),
            ("\ufeffcafé 😀".encode("utf-16-le")[:-1], "utf-16", "UTF-16 text, little-endian, cut inside its last character"),
            ("\ufeffcafé \ud83d".encode("utf-16-le", "surrogatepass"), "utf-16", "UTF-16 text, little-endian, cut inside its last character"),
            # A lone low surrogate, and U+0000, are no UTF-16 text.
            ("\ufeffab".encode("utf-16-le") + b"\x00\xdc" + "cd".encode("utf-16-le"), "binary", "not text"),
            ("\ufeffab\x00c".encode("utf-16-le"), "binary", "not text"),
            (b"\x00\x01\x02binary\x00", "binary", "not text"),
            (bytes(range(1, 32)) * 4, "binary", "not text"),
            # One letter above 7Fh: é in the alternate set is ┼ in the PC's,
            # but one byte is too little to tell which.
            (b"x\xe9y", "unsure", None),
        ]
        for data, word, words in cases:
            with self.subTest(data=data[:40]):
                got_word, got_words = self.verdict_of(data)
                self.assertEqual(got_word, word, got_words)
                if words is not None:
                    self.assertEqual(got_words, words)

    def test_a_text_of_each_language_in_every_set_that_holds_it(self):
        verdicts = {"alternate": "alternate", "cp437": "pc", "cp1252": "other", "mac_roman": "other"}
        for language, sentence in SENTENCES.items():
            for charset, word in verdicts.items():
                data = encode(sentence + "\n", charset)
                if data is None:
                    continue
                with self.subTest(language=language, charset=charset):
                    self.assertEqual(self.verdict_of(data)[0], word)

    def test_typographic_signs_and_borrowed_words(self):
        # Word processors' quotes, apostrophes, dashes and ellipses are in
        # Windows-1252 alone, where the PC set and Mac Roman read them as
        # letters; and prose in one language carries words of another.
        typographic = {
            "French": "L’homme qu’il a vu n’est pas là, mais l’autre l’attend.",
            "Italian": "Dell’anno scorso, l’opera dell’artista è all’aperto.",
            "German": "„Wir gehen später“, sagte er – ‚schön‘ fände ich’s nicht… Grüße!",
        }
        for language, text in typographic.items():
            with self.subTest(language=language):
                self.assertEqual(self.verdict_of(encode(text + "\r\n", "cp1252")),
                                 ("other", "Windows-1252 / ISO-8859-1"))
        # The alternate set's í is Mac Roman's apostrophe, which stands before
        # a vowel or h, not before a consonant or a space.
        for text, words in (("Aquí tenía el índice de cada símbolo del manual.", "the alternate set (Spanish)"),
                            ("El camí del molí passa per aquí, prop del riu.", "the alternate set (Catalan)")):
            with self.subTest(text=text):
                self.assertEqual(self.verdict_of(encode(text + "\n", "alternate")), ("alternate", words))
        borrowed = ("Impossibile aprire il file di configurazione: la directory è vuota.\n"
                    "Il server non risponde; riprovare più tardi con il backup.\n")
        for charset, words in (("alternate", "the alternate set (Italian)"), ("cp437", "the PC set (Italian)")):
            with self.subTest(charset=charset):
                self.assertEqual(self.verdict_of(encode(borrowed, charset)), (charset.replace("cp437", "pc"), words))

    def test_the_sets_of_central_europe_and_of_cyrillic(self):
        # Each text is `other`, in the set it is in or one that reads it
        # alike: the bytes of KOI8-R's Russian are the PC set's box drawing,
        # and those of ISO-8859-2's Polish the alternate set's letters.
        for language, sentence in OTHER_SENTENCES.items():
            for charset, name in OTHER_SETS.items():
                data = encode(sentence + "\n", charset)
                if data is None:
                    continue
                with self.subTest(language=language, charset=charset):
                    word, words = self.verdict_of(data)
                    self.assertEqual(word, "other", words)
                    named = {v: k for k, v in OTHER_SETS.items()}.get(words)
                    self.assertIsNotNone(named, words)
                    self.assertEqual(data.decode(named), sentence + "\n", f"{words} garbles it")
        # German in ISO-8859-2 reads as in Windows-1252, which is as right:
        # two sets that read every byte alike are no rivals.
        data = encode(SENTENCES["German"] + "\n", "iso8859_2")
        word, words = self.verdict_of(data)
        self.assertEqual(word, "other", words)
        # Russian in capitals, in KOI8-R, is the PC set's Greek and signs.
        self.assertEqual(self.verdict_of(encode(OTHER_SENTENCES["Russian"].upper() + "\n", "koi8_r")),
                         ("other", "KOI8-R"))

    def test_a_price_list_of_code_page_850(self):
        # Where code page 850 has ¢ and ¥, the PC set has ╜ and ╛, whose arms
        # reach out to nothing.
        prices = "".join(f"{item} {'.' * (20 - len(item))} {price} {sign}\r\n" for item, price, sign in (
            ("Café crème", "2,50", "¢"), ("Thé vert", "3,10", "¥"), ("Chocolat", "4,00", "¢"),
            ("Croissant", "1,20", "¥"), ("Pain au lait", "0,90", "¢")))
        self.assertEqual(self.verdict_of(encode(prices, "cp850")), ("other", "code page 850"))
        # The alternate set's £ is Windows-1252's », which a line closes
        # only where it has opened one (or the other way round, in German).
        pounds = ("Secundaire cursorkleur .............. 867,40 £\nXML entiteiten-document ............. 693,43 £\n"
                  "Directe AF ........................... 794,95 £\nSaku ................................. 187,02 £\n"
                  "meer dan één uitvoeropmaak ............ 938,43 £\n")
        self.assertEqual(self.verdict_of(encode(pounds, "alternate")), ("alternate", "the alternate set (Dutch)"))
        self.assertEqual(self.verdict_of(encode("Il a dit «oui» puis »non« et « peut-être ».\n", "cp1252"))[0],
                         "other")
        # Windows-1252's £ is the alternate set's È, a word of Italian: a
        # sign of money beside a number is a price.
        lire = ("Impossibile bloccare la directory %s ...... 447,68 £\nLingue oto ......... 139,13 £\n"
                "Scegliere una nuova password. ...... 78,12 £\nEducazione ......... 169,99 £\n")
        self.assertEqual(self.verdict_of(encode(lire, "cp1252")), ("other", "Windows-1252 / ISO-8859-1"))
        # Not by a number, ¥ and ¢ are still code page 850's: the PC set's ╛
        # and ╜ reach out to nothing.
        self.assertEqual(self.verdict_of(encode("Le ¥ et le ¢ sont des monnaies, dit-il à l'école.\r\n", "cp850")),
                         ("other", "code page 850"))
        # Nor is the alternate set's £ at a line's end Windows-1252's », which
        # no « opened: the verdict may be unsure, never the set that garbles.
        self.assertNotEqual(self.verdict_of(encode("Prix en £\nPrix en £\n", "alternate"))[0], "other")
        # A menu of the PC set's own box drawing stays the PC set.
        menu = "╔══════════╗\r\n║ Données  ║\r\n╟──────────╢\r\n║ Quitter  ║\r\n╚══════════╝\r\n"
        self.assertEqual(self.verdict_of(encode(menu, "cp437"))[0], "pc")

    def test_unsure_names_the_two_likeliest(self):
        word, words = self.verdict_of(b"x\xe9y")
        self.assertEqual(word, "unsure")
        sets = r"(the alternate set|the PC set|Windows-1252 / ISO-8859-1|code page 850|Mac Roman|Windows-1250|" \
               r"ISO-8859-2|code page 852|KOI8-R|Windows-1251|code page 866|ISO-8859-5)"
        named = re.fullmatch(sets + " or " + sets, words)
        self.assertIsNotNone(named, words)
        self.assertNotEqual(named.group(1), named.group(2), "the same set twice")

    def test_errors_and_status(self):
        (self.folder / "a: b.txt").write_bytes(b"plain\n")
        (self.folder / "folder").mkdir()
        made = self.guess("missing", "a: b.txt", "folder")
        self.assertEqual(made.returncode, 1)
        self.assertEqual(made.stdout, b"a: b.txt: ascii  ASCII, the same text in every set\n")
        self.assertEqual(made.stderr.decode().splitlines(),
                         ["altguess: missing: cannot be opened (No such file or directory)",
                          "altguess: folder: cannot be read (Is a directory)"])
        usage = self.guess()
        self.assertEqual((usage.returncode, usage.stdout), (2, b""))
        self.assertTrue(usage.stderr.startswith(b"usage: altguess FILE...\n"))

    def test_a_full_disk_is_a_failure_said(self):
        (self.folder / "plain").write_bytes(b"plain\n")
        with open("/dev/full", "wb") as full:
            made = subprocess.run([str(ALTGUESS), "plain"], stdout=full, stderr=subprocess.PIPE, cwd=self.folder,
                                  timeout=60)
        self.assertEqual((made.returncode, made.stderr), (1, b"altguess: standard output cannot be written\n"))

    def test_standard_input(self):
        made = self.guess("/dev/stdin", input=encode(SENTENCES["German"], "cp437"))
        self.assertEqual((made.returncode, made.stdout), (0, b"/dev/stdin: pc  the PC set (German)\n"))

    def test_names_are_shown_as_file_shows_them_on_both_streams(self):
        # A newline would forge a line of its own, an escape reach the
        # terminal; a byte that is no UTF-8 is shown too. Letters stay.
        names = {b"a\nb": b"a\\012b", b"e\x1b[31m": b"e\\033[31m", b"bad\xff": b"bad\\377",
                 b"caf\xc3\xa9": b"caf\xc3\xa9", b"cut\xc3": b"cut\\303", b"sur\xed\xa0\x80": b"sur\\355\\240\\200"}
        for name in names:
            (self.folder / os.fsdecode(name)).write_bytes(b"plain\n")
        made = subprocess.run([ALTGUESS, *names, b"gone\t"], capture_output=True, cwd=self.folder, timeout=60)
        self.assertEqual(made.stdout.splitlines(),
                         [shown + b": ascii  ASCII, the same text in every set" for shown in names.values()])
        self.assertEqual(made.stderr, b"altguess: gone\\011: cannot be opened (No such file or directory)\n")

    def test_reading_stops_once_the_verdict_is_decided(self):
        # /dev/zero has no end, and the first NUL of a sparse 2 GiB file decides.
        sparse = self.folder / "sparse"
        with open(sparse, "wb") as file:
            file.truncate(2 << 30)
        made = subprocess.run(["strace", "-o", "calls", "-e", "trace=openat,read", str(ALTGUESS), "/dev/zero", "sparse"],
                              capture_output=True, cwd=self.folder, timeout=60, env=UNDER_PTRACE)
        self.assertEqual(made.stdout, b"/dev/zero: binary  not text\nsparse: binary  not text\n")
        # The reads of each file, by the descriptor it was opened as (a
        # sanitizer's own reads of /proc are no file's).
        reads, opened = {"/dev/zero": 0, "sparse": 0}, {}
        for call in (self.folder / "calls").read_text().splitlines():
            if (named := re.match(r'openat\(AT_FDCWD, "([^"]*)".*= (\d+)$', call)):
                opened[named.group(2)] = named.group(1)
            elif (read := re.match(r"read\((\d+),", call)) and opened.get(read.group(1)) in reads:
                reads[opened[read.group(1)]] += 1
        self.assertEqual(reads, {"/dev/zero": 1, "sparse": 1})

    def test_standard_input_of_any_kind(self):
        # A socket, as node's spawnSync gives it, has no name to open again.
        ours, theirs = socket.socketpair()
        with ours, theirs:
            running = subprocess.Popen([ALTGUESS, "/dev/stdin"], stdin=theirs, stdout=subprocess.PIPE)
            theirs.close()
            ours.sendall(encode(SENTENCES["German"], "cp437"))
            ours.shutdown(socket.SHUT_WR)
            out, _ = running.communicate(timeout=60)
        self.assertEqual((running.returncode, out), (0, b"/dev/stdin: pc  the PC set (German)\n"))

    def test_each_line_goes_out_in_one_write(self):
        # So that the lines of altguess run side by side on one output
        # (xargs -P) do not mix.
        for name in ["one", "two: three"]:
            (self.folder / name).write_bytes(b"plain\n")
        made = subprocess.run(["strace", "-e", "trace=write", "-e", "signal=none", str(ALTGUESS), "one", "two: three"],
                              capture_output=True, cwd=self.folder, timeout=60, env=UNDER_PTRACE)
        writes = [line for line in made.stderr.decode().splitlines() if line.startswith("write(1,")]
        self.assertEqual(len(writes), 2, made.stderr.decode())

    def test_a_non_blocking_output_is_waited_for(self):
        # node makes its pipes non-blocking: a full one is waited for, not a
        # failure. 3000 lines fill the pipe before its reader starts.
        (self.folder / "plain").write_bytes(b"plain\n")
        reader, writer = os.pipe()
        os.set_blocking(writer, False)
        running = subprocess.Popen([ALTGUESS, *["plain"] * 3000], stdout=writer, stderr=subprocess.PIPE, cwd=self.folder)
        os.close(writer)
        time.sleep(0.5)
        with os.fdopen(reader, "rb") as out:
            lines = out.read().splitlines()
        self.assertEqual((running.wait(timeout=60), running.stderr.read()), (0, b""))
        self.assertEqual(lines, [b"plain: ascii  ASCII, the same text in every set"] * 3000)

    def test_the_manual_s_lines_run_as_typed(self):
        page = subprocess.run(["mandoc", "-T", "ascii", str(Path(__file__).resolve().parents[2] / "man" / "altguess.1")],
                              capture_output=True, check=True, timeout=60).stdout.decode()
        page = re.sub(r".\x08", "", page)
        # The literal blocks: the lines indented past the text's own margin.
        blocks = [re.sub(r"(?m)^ {11}", "\t", block) for block in re.findall(r"\n((?: {11}.*\n)+)", page)]
        word_line = next(b for b in blocks if b.strip().startswith("word="))
        loop = next(b for b in blocks if b.strip().startswith("for f in old/*"))
        (self.folder / "a: b").write_bytes(encode(SENTENCES["French"], "alternate"))
        made = subprocess.run(["bash", "-c", 'f="a: b"\n' + word_line.replace("\t", "") + 'echo "$word"'], cwd=self.folder,
                              capture_output=True, env=dict(os.environ, PATH=f"{ALTGUESS.parent}:{os.environ['PATH']}"),
                              timeout=60)
        self.assertEqual(made.stdout, b"alternate\n", made.stderr)
        (self.folder / "old").mkdir()
        (self.folder / "old" / "letter").write_bytes(encode(SENTENCES["French"] + "\n", "alternate"))
        (self.folder / "old" / "menu").write_bytes(encode(SENTENCES["German"] + "\n", "cp437"))
        made = subprocess.run(["bash", "-c", loop.replace("\t", "")], cwd=self.folder, capture_output=True, timeout=60,
                              env=dict(os.environ, PATH=f"{ALTGUESS.parent}:{os.environ['PATH']}", GCONV_PATH=str(GCONV)))
        self.assertEqual((made.returncode, made.stderr), (0, b""))
        self.assertEqual((self.folder / "old" / "letter.utf8.txt").read_text(), SENTENCES["French"] + "\n")
        self.assertEqual((self.folder / "old" / "menu.utf8.txt").read_text(), SENTENCES["German"] + "\n")

    def test_a_large_file_in_constant_memory(self):
        # 64 MiB of the PC set's text, its largest resident set no larger
        # than for a small file.
        big = self.folder / "big.pc"
        with open(big, "wb") as out:
            piece = encode(SENTENCES["German"] + "\r\n", "cp437") * 1000
            for _ in range((64 << 20) // len(piece)):
                out.write(piece)
        small = self.folder / "small.pc"
        small.write_bytes(piece)

        def peak_kib(path):
            made = subprocess.run(["/usr/bin/time", "-f", "%M", str(ALTGUESS), str(path)], capture_output=True, timeout=120)
            self.assertEqual(made.returncode, 0, made.stderr)
            self.assertIn(b": pc  the PC set (German)\n", made.stdout)
            return int(made.stderr.split()[-1])

        self.assertLessEqual(peak_kib(big), peak_kib(small) + 1024)


if __name__ == "__main__":
    unittest.main()
