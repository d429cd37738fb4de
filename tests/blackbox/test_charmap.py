"""The alternate set's charmap, as glibc's iconv reads it: the characters of
the chart, every control code, and all 256 codes there and back."""

import os
import subprocess
import unittest
from pathlib import Path

CHARMAP = Path(os.environ.get("CHARMAP", Path(__file__).resolve().parents[2] / "build"
                              / "alternate.charmap"))


def iconv(data, source, target):
    return subprocess.run(["iconv", "-f", str(source), "-t", str(target)], input=data,
                          capture_output=True, check=True, timeout=60).stdout


class Charmap(unittest.TestCase):
    def setUp(self):
        self.assertTrue(CHARMAP.is_file(), f"not built: {CHARMAP}")

    def test_the_characters_the_pc_set_lacks_come_through(self):
        self.assertEqual(iconv(bytes.fromhex("A1 BD D2 EB F6 AF AB FC DE"), CHARMAP, "UTF-8"),
                         "À§ØŠ—₤¨■ß".encode())

    def test_text_goes_to_the_alternate_set_and_back_unchanged(self):
        text = "À bientôt, Øystein — § 4, Šárka, ¼ £ ¥ ±\n".encode()
        alternate = iconv(text, "UTF-8", CHARMAP)
        self.assertEqual(len(alternate), len(text.decode()))
        self.assertEqual(alternate[:2], b"\xa1 ")
        self.assertEqual(iconv(alternate, CHARMAP, "UTF-8"), text)

    def test_every_code_goes_to_utf_8_and_back(self):
        codes = bytes(range(256))
        text = iconv(codes, CHARMAP, "UTF-8").decode()
        self.assertEqual(len(text), 256)
        self.assertEqual(iconv(text.encode(), "UTF-8", CHARMAP), codes)
        # The control codes are Unicode's own; the codes that name no
        # character are the Private Use Area's, one to one.
        self.assertEqual([ord(c) for c in text[:0x20]] + [ord(text[0x7F])],
                         list(range(0x20)) + [0x7F])
        self.assertEqual([ord(c) for c in text[0x80:0xA0]], list(range(0x80, 0xA0)))
        for code in [0xA0, 0xB1, 0xB2, 0xF2, 0xF3, 0xF4, 0xF5, 0xFF]:
            self.assertEqual(ord(text[code]), 0xE000 + code, f"{code:02X}")


if __name__ == "__main__":
    unittest.main()
