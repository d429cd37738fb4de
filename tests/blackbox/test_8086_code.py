"""The DOS programs hold only instructions that an 8086 has, and are under
1200 bytes each, as the DOS manual says.

The code runs from the start of the image to `code_end` in the assembler's
map; what follows is data (the messages and the table), which is not code
and is not disassembled.
"""

import os
import re
import subprocess
import tempfile
import unittest
from pathlib import Path

BUILD = Path(__file__).resolve().parents[2] / "build"
COM_DIR = Path(os.environ.get("DOS_PROGRAM_DIR", BUILD / "dos"))
NAMES = ["ALTTOPC", "PCTOALT"]
ORIGIN = 0x100

PREFIXES_8086 = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}
# First opcode bytes that the 8086 lacks: 0Fh (two-byte opcodes, and FS/GS
# pushes), 60h-6Fh (pusha, popa, bound, arpl, the FS, GS, operand- and
# address-size prefixes, push and imul with an immediate, ins, outs), C0h and
# C1h (shifts by an immediate), C8h and C9h (enter, leave).
NOT_8086 = {0x0F, *range(0x60, 0x70), 0xC0, 0xC1, 0xC8, 0xC9}


def code_end(name):
    """Where the code ends, from the assembler's map."""
    for line in COM_DIR.joinpath(name + ".MAP").read_text().splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[2] == "code_end":
            return int(fields[0], 16) - ORIGIN
    raise AssertionError(f"{name}.MAP names no code_end")


def disassemble(code):
    """(offset, bytes, line) for each instruction."""
    with tempfile.NamedTemporaryFile(suffix=".bin") as image:
        image.write(code)
        image.flush()
        listing = subprocess.run(["ndisasm", "-b16", "-o", str(ORIGIN), image.name],
                                 capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        address, hex_bytes, _ = re.split(r"\s+", line, maxsplit=2)
        yield int(address, 16) - ORIGIN, bytes.fromhex(hex_bytes), line


def instructions_outside_8086(code):
    """Each disassembled instruction whose opcode the 8086 does not have."""
    found = []
    for _, instruction, line in disassemble(code):
        opcodes = [b for b in instruction if b not in PREFIXES_8086]
        if not opcodes or opcodes[0] in NOT_8086:
            found.append(line)
    return found


def assemble(instruction):
    with tempfile.TemporaryDirectory() as folder:
        source = Path(folder, "planted.asm")
        source.write_text(f"cpu 386\nbits 16\n{instruction}\n")
        subprocess.run(["nasm", "-f", "bin", "-o", str(source.with_suffix(".bin")), str(source)],
                       check=True)
        return source.with_suffix(".bin").read_bytes()


class EightySixCode(unittest.TestCase):
    def code(self, name):
        image = COM_DIR.joinpath(name + ".COM").read_bytes()
        end = code_end(name)
        self.assertLess(end, len(image))
        return image[:end]

    def test_every_instruction_is_an_8086_one(self):
        for name in NAMES:
            with self.subTest(name):
                self.assertEqual(instructions_outside_8086(self.code(name)), [])

    def test_a_planted_instruction_of_a_later_cpu_is_caught(self):
        code = self.code("ALTTOPC")
        offsets = [offset for offset, _, _ in disassemble(code)]
        for instruction in ["mov eax, 1", "mov ax, [ebx]", "push 1", "push 1000",
                            "shl ax, 3", "enter 4, 0", "leave", "pusha", "popa",
                            "imul ax, bx, 3", "insb", "outsw", "bound ax, [bx]", "push fs",
                            "mov ax, [fs:bx]", "movzx ax, bl", "rep movsd"]:
            with self.subTest(instruction):
                planted = assemble(instruction)
                for at in [0, offsets[len(offsets) // 2], len(code)]:
                    self.assertNotEqual(
                        instructions_outside_8086(code[:at] + planted + code[at:]), [], at)

    # A figure in the documents, checked: it fails on every change of
    # length, so it catches no fault by itself.
    def test_each_program_is_as_large_as_the_dos_manual_says(self):
        # docs/internals.md gives the exact size: test_figures.py checks it.
        root = Path(__file__).resolve().parents[2]
        self.assertIn("are under 1200 bytes each", root.joinpath("docs", "ALTTOPC.TXT").read_text())
        for name in NAMES:
            with self.subTest(name):
                self.assertLess(COM_DIR.joinpath(name + ".COM").stat().st_size, 1200)


if __name__ == "__main__":
    unittest.main()
