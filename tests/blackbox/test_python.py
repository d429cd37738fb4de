"""The alternate set in Python, as the build makes it (build/python): the codec
against the charmap for every code, "alternate-translit" against the module
for iconv's //TRANSLIT, open() in text mode, and the wheel installed by pip
into a fresh virtual environment, with no index."""

import os
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

BUILD = Path(__file__).resolve().parents[2] / "build"
PYTHON_DIR = Path(os.environ.get("PYTHON_DIR", BUILD / "python"))
GCONV = Path(os.environ.get("GCONV_DIR", BUILD / "gconv"))
CHARMAP = Path(os.environ.get("CHARMAP", BUILD / "alternate.charmap"))

assert (PYTHON_DIR / "alternate_codec.py").is_file(), f"not built: {PYTHON_DIR}/alternate_codec.py"
sys.path.insert(0, str(PYTHON_DIR))
import alternate_codec  # noqa: E402  (the build's, found through the path above)


def iconv(data, *arguments):
    result = subprocess.run(["iconv", *arguments], input=data, capture_output=True, timeout=60,
                            env=dict(os.environ, GCONV_PATH=str(GCONV)))
    assert result.returncode == 0, result.stderr
    return result.stdout


ROOT = Path(__file__).resolve().parents[2]


class Codec(unittest.TestCase):
    def test_every_code_both_ways_as_the_charmap_has_it(self):
        codes = bytes(range(256))
        text = codes.decode("alternate")
        self.assertEqual(text, iconv(codes, "-f", str(CHARMAP), "-t", "UTF-8").decode())
        self.assertEqual(text.encode("alternate"), codes)
        self.assertEqual(codecs_name("Alternate"), "alternate")

    def test_a_character_the_set_lacks_is_refused_without_the_handler(self):
        with self.assertRaises(UnicodeEncodeError):
            "5 €".encode("alternate")

    def test_translit_writes_what_iconv_writes(self):
        # Every character that the tables spell, one that they do not, and
        # the set's own letters between them.
        text = "".join(chr(c) for c in alternate_codec.REPLACEMENTS) + " 字 é à\n"
        self.assertEqual(text.encode("alternate", "alternate-translit"),
                         iconv(text.encode(), "-f", "UTF-8", "-t", "ALTERNATE//TRANSLIT"))
        self.assertEqual("l’été €".encode("alternate", "alternate-translit"), b"l'\xc5t\xc5 EUR")

    def test_translit_is_right_for_another_codec(self):
        # The handler gives text, which the codec that asked encodes: the
        # PC set's own ö and o e, where the alternate set's bytes would be
        # other characters there.
        self.assertEqual("Erdős œuvre 5 €".encode("cp437", "alternate-translit"),
                         b"Erd\x94s oeuvre 5 EUR")
        self.assertEqual("Erdős".encode("latin-1", "alternate-translit"), "Erdös".encode("latin-1"))

    def test_open_in_text_mode_with_cr_lf(self):
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder, "letter.alt")
            path.write_bytes(b"caf\xc5\r\nd\xc5j\xc8\r\n")
            with open(path, encoding="alternate") as letter:
                self.assertEqual(letter.read(), "café\ndéjà\n")
            with open(path, "w", encoding="alternate", errors="alternate-translit",
                      newline="\r\n") as letter:
                letter.write("café €\n")
            self.assertEqual(path.read_bytes(), b"caf\xc5 EUR\r\n")


def codecs_name(name):
    import codecs
    return codecs.lookup(name).name


class Wheel(unittest.TestCase):
    def test_the_record_names_every_file_with_its_hash_and_size(self):
        # pip installs a wheel whose record is wrong without a word.
        import base64
        import csv
        import hashlib
        import io
        import zipfile
        wheels = sorted(PYTHON_DIR.glob("alternate_codec-*-py3-none-any.whl"))
        self.assertEqual(len(wheels), 1, f"the build's wheel in {PYTHON_DIR}")
        with zipfile.ZipFile(wheels[0]) as wheel:
            names = wheel.namelist()
            records = [name for name in names if name.endswith(".dist-info/RECORD")]
            self.assertEqual(len(records), 1, names)
            rows = list(csv.reader(io.StringIO(wheel.read(records[0]).decode())))
            self.assertEqual(sorted(row[0] for row in rows), sorted(names))
            for name, digest, size in rows:
                if name == records[0]:
                    self.assertEqual((digest, size), ("", ""))
                    continue
                data = wheel.read(name)
                made = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
                self.assertEqual((digest, size), (f"sha256={made.decode()}", str(len(data))), name)

    def test_pip_installs_the_wheel_with_no_index(self):
        wheels = sorted(PYTHON_DIR.glob("alternate_codec-*-py3-none-any.whl"))
        self.assertEqual(len(wheels), 1, f"the build's wheel in {PYTHON_DIR}")
        with tempfile.TemporaryDirectory() as folder:
            environment = Path(folder, "venv")
            made = subprocess.run([sys.executable, "-m", "venv", str(environment)],
                                  capture_output=True, timeout=300)
            self.assertEqual(made.returncode, 0,
                             f"python3 -m venv failed (Debian's python3-venv): {made.stderr!r}")
            python = environment / "bin" / "python"
            installed = subprocess.run([str(python), "-m", "pip", "install", "--no-index",
                                        "--disable-pip-version-check", str(wheels[0])],
                                       capture_output=True, timeout=300, cwd=folder)
            self.assertEqual(installed.returncode, 0, installed.stderr)
            used = subprocess.run([str(python), "-c", "import alternate_codec; "
                                   "print(b'caf\\xc5'.decode('alternate'), end='')"],
                                  capture_output=True, timeout=60, cwd=folder)
            self.assertEqual((used.returncode, used.stdout.decode()), (0, "café"), used.stderr)
            # Found by name once installed, as a program that never imports
            # it asks (pandas' encoding="alternate"): the codec and the
            # handler, the module imported only then.
            named = subprocess.run([str(python), "-c",
                                    "import sys; loaded = 'alternate_codec' in sys.modules; "
                                    "print(loaded, b'caf\\xc5'.decode('alternate'), "
                                    "'5 \u20ac'.encode('cp437', 'alternate-translit'), end='')"],
                                   capture_output=True, timeout=60, cwd=folder)
            self.assertEqual((named.returncode, named.stdout.decode()), (0, "False café b'5 EUR'"),
                             named.stderr)
            handler = subprocess.run([str(python), "-c", "print('5 \\u20ac'.encode('cp437', "
                                      "'alternate-translit'), end='')"],
                                     capture_output=True, timeout=60, cwd=folder)
            self.assertEqual((handler.returncode, handler.stdout.decode()), (0, "b'5 EUR'"),
                             handler.stderr)
            # The Windows readme's two lines, the same on any system: the
            # wheel it names is this one, and its program makes UTF-8 text.
            readme = (ROOT / "docs" / "README-windows.txt").read_text()
            install = re.search(r"^    py -m pip install (\S+)$", readme, re.M)
            program = re.search(r'^    py -c "(.*)"$', readme, re.M)
            self.assertIsNotNone(install, "the Windows readme shows no pip line")
            self.assertEqual(install.group(1).replace("@PROJECT_VERSION@", "1.0.0"), wheels[0].name)
            Path(folder, "a").write_bytes(b"\xa1 bient\xc2t\r\n")
            made = subprocess.run([str(python), "-c", program.group(1)], capture_output=True,
                                  timeout=60, cwd=folder, env=dict(os.environ, PYTHONIOENCODING="utf-8"))
            self.assertEqual((made.returncode, made.stdout.decode()), (0, "À bientôt\n\n"), made.stderr)


if __name__ == "__main__":
    unittest.main()
