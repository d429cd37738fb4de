#!/usr/bin/env python3
"""Plants faults in the code, one at a time, by exact text, builds, runs the
tests of the fault's area and puts the file back: a fault that every test
passes with is one that no test sees. Each fault below is one that a change
of its area made plausible; an area's list grows with the changes to it.

    tests/mutations.py [--build BUILD_DIR] [AREA...]
    tests/mutations.py --check      (each fault's text stands once in its file)

Prints each fault as caught (by which tests) or not, and ends with status 1
when any was not caught. The tree is put back after each fault, also when
the run is cut short; a file that does not hold the fault's text exactly
once is a fault of this list, and stops the run.
"""
import argparse
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]

# (area, file, text, planted in its place, the tests that must see it: a
# ctest regular expression[, the build folder they run in, build/ unless
# named])
FAULTS = [
    ("gconv", "platform/glibc/gconv_module.cpp",
     "        file = *reinterpret_cast<const char* const*>(next->__shlib_handle);",
     "        return nullptr;", "gconv"),
    ("gconv", "platform/glibc/gconv_module.cpp",
     "if (character > 0x10FFFF) {", "if (character >= 0x10FFFF) {", "gconv"),
    ("gconv", "platform/glibc/gconv_module.cpp",
     "return __GCONV_ILLEGAL_DESCRIPTOR;", "return __GCONV_INTERNAL_ERROR;", "gconv"),
    ("gconv", "platform/glibc/gconv_module.cpp",
     "step->__min_needed_from == 1 ?", "step->__min_needed_from != 1 ?", "gconv"),
    ("gconv", "cmake/gconv-package/triggers.in",
     "interest-noawait @gconv_installed_dir@", "", "gconv_package"),
    ("gconv", "cmake/gconv-package/postrm.in",
     "remove|purge|abort-install)", "purge|abort-install)", "gconv_package"),
    ("same-file", "platform/posix/file_identity_linux.cpp",
     "    case NFS_SUPER_MAGIC:\n", "", "host_programs"),
    ("same-file", "platform/posix/services.cpp",
     "        if (stream_named(file.name) == stream)\n            return true;\n", "",
     "host_programs"),
    ("same-file", "platform/posix/file_identity_linux.cpp",
     "(errno != ENOSYS && errno != EPERM) || fstatat", "(errno != ENOSYS) || fstatat",
     "host_programs"),
    ("same-file", "platform/one_file_through_a_view.hpp",
     "    return mark_shows_through(files, destination, source) ||\n"
     "           mark_shows_through(files, source, destination);",
     "    return mark_shows_through(files, destination, source);", "host_programs"),
    ("same-file", "platform/posix/services.cpp",
     "!source_identity.is_overlay && !destination_identity.is_overlay", "true",
     "host_programs"),
    ("same-file", "platform/one_file_through_a_view.hpp",
     "    if (mark_reached)\n        files.set_times(marked, own.accessed, own.modified);\n", "",
     "host_programs"),
    ("same-file", "platform/one_file_through_a_view.hpp",
     "        if (source_start[i] != destination_start[i])\n            return Start::differs;\n",
     "", "host_programs"),
    ("same-file", "platform/one_file_through_a_view.hpp",
     "    if (destination_count == 0)\n        return Start::destination_empty;\n", "",
     "host_programs"),
    ("same-file", "platform/posix/stream_names.cpp",
     '    return lookups.is_procfs(root_end > 0 ? self_link : "/") &&',
     '    return (lookups.is_procfs(root_end > 0 ? self_link : "/") || true) &&', "host_programs"),
    ("same-file", "platform/windows/file_identity.hpp",
     "a.volume != b.volume || a.volume == 0", "a.volume != b.volume", "WindowsFileIdentity"),
    ("documents", "man/alttopc.1.in",
     "alttopc letter.alt /dev/stdout | iconv", "pctoalt letter.alt /dev/stdout | iconv",
     "recipes"),
    ("documents", "man/alttopc.1.in",
     'alttopc "$f" "pc/${f%.alt}.pc"', 'alttopc "$f" "pc/${f}.pc"', "recipes"),
    ("python", "tools/make_wheel.py",
     'return f"{name},sha256={digest},{len(data)}\\n"',
     'return f"{name},sha256={digest},{len(data) + 1}\\n"', "python_codec"),
    ("python", "tools/python_codec.cpp",
     'return codecs.charmap_decode(written, \\"strict\\", DECODING_TABLE)[0], error.end',
     'return written, error.end', "python_codec"),
    ("python", "tools/alternate_codec.pth",
     '; codecs.register_error("alternate-translit", lambda error: __import__("alternate_codec").translit(error))',
     "", "python_codec"),
    ("dos", "cmake/dos_package.cmake",
     'file(WRITE ${package}/BIN/TOALT.BAT "${toalt}")', "", "dos_package"),
    ("debian", "cmake/install.cmake", "altguess says which set each file is in:",
     "It says which set each file is in:", "install_and_package"),
    ("documents", "README.md", "      autocmd BufNewFile *.alt setlocal fileencoding=alternate\n", "",
     "gconv_module"),
    ("documents", "README.md", "    altconv mixed mixed-utf8\n", "    altconv -t pc mixed mixed-utf8\n", "recipes"),
    ("windows", "platform/windows/altguess_start.cpp", "int _dowildcard = -1;",
     "int _dowildcard = 0;", "windows_programs", "build-windows"),
    ("portable", "platform/posix/file_identity_portable.cpp",
     "    identity.may_be_a_view = true;", "    identity.may_be_a_view = false;",
     "host_programs_portable_identity"),
    ("portable", "platform/posix/services.cpp",
     "        const int reader = file_identity::open_for_reading(file);\n"
     "        if (reader < 0)\n            return false;",
     "        const int reader = file_identity::open_for_reading(file);\n"
     "        if (reader < 0)\n            return true;", "host_programs"),
    ("machines", "platform/glibc/gconv_module.cpp", "        memcpy(run.out + 4 * i, &character, 4);",
     "        for (int b = 0; b < 4; ++b)\n"
     "            run.out[4 * i + b] = static_cast<unsigned char>(character >> (8 * b));",
     "programs_on_s390x"),
    ("machines", "CMakeLists.txt",
     "target_link_libraries(${program} PRIVATE platform_services kernel_choice translator)",
     "target_link_libraries(${program} PRIVATE platform_services kernel_choice kernel_lists translator)",
     "host_programs$"),
    ("guess", "guess/run.cpp", "        if (guesser.decided())\n            break;\n", "", "^altguess$"),
    ("guess", "guess/shown_name.cpp", "*text >= 0x20 && *text != 0x7F", "*text != 0", "^altguess$"),
    ("guess", "guess/shown_name.cpp", "const unsigned char high = first == 0xED ? 0x9F", "const unsigned char high = first == 0xED ? 0xBF",
     "^altguess$"),
    ("guess", "guess/guess.cpp", "if (nuls_ != 0 || stray_controls_ * 64 > size_)",
     "if (nuls_ != 0 || stray_controls_ * 64 >= size_)", "^Guess\\."),
    ("guess", "guess/guess.cpp", "        if (byte == 0xED)\n            utf8_high_ = 0x9F;\n", "", "^Guess\\."),
    ("guess", "guess/guess.cpp", "if (utf16_low_surrogate_due_ != low || unit == 0 ||",
     "if (unit == 0 ||", "^altguess$"),
    ("guess", "guess/guess.cpp", "if (stray_controls_ * 64 > size_ / 2) {", "if (stray_controls_ != 0) {",
     "^altguess$"),
    ("guess", "guess/guess.cpp", "    return a.right == b.left;", "    return true;", "^altguess$"),
    ("guess", "guess/guess.cpp", "        if (arm_in_the_air(a, b))\n            cost += arm_reaching_out;\n", "",
     "^altguess$"),
    ("guess", "guess/guess.cpp", "common_[c] += (unpaired < 0 ? -unpaired : unpaired) * guillemet_unpaired;",
     "", "^altguess$"),
    ("guess", "guess/guess.cpp", "|| reads_alike(best, c);", ";", "^altguess$"),
    ("guess", "guess/guess.cpp", "        if (b.currency && (digit(before) || (before == ' ' && digit(before_last_))))\n"
     "            cost -= money_refund;\n        else ", "        ", "^altguess$"),
    ("guess", "guess/guess.cpp", "(languages.home[i] ? 0 : guest_language)", "0", "^altguess$"),
    ("guess", "guess/guess.cpp", "holds_every_one && language_region[l] == region;", "true;", "^altguess$"),
    ("guess", "guess/guess.cpp", "    if (c >= U'А' && c <= U'Я')\n        return c + (U'а' - U'А');\n", "",
     "^altguess$"),
    ("guess", "guess/guess.cpp", "return c % 2 == 1 ? c + 1 : c;", "return c;", "^altguess$"),
    ("guess", "guess/guess.cpp", "result.language_decided = ended.high_letters_[best] != 0;",
     "result.language_decided = true;", "^altguess$"),
    ("guess", "guess/guess.hpp", "bool decided() const { return nuls_ != 0 && utf16_ != Utf16::le",
     "bool decided() const { return nuls_ != 0 || utf16_ != Utf16::le", "^altguess$"),
    ("page", "platform/web/worker.js", "      utf16 ??= markOfUtf16(value);\n", "", "web_page_chromium"),
    ("page", "platform/web/worker.js", "      else along = true;\n", "      else along = false;\n", "web_page_chromium"),
    ("page", "platform/web/worker.js", "    if (wayOf(found, \"own\", to).from !== from) throw new GuessedAgain(found);\n", "", "web_page_chromium"),
    ("page", "platform/web/worker.js", "    if (!same(start, head) || !same(end, tail))", "    if (false)",
     "web_page_firefox"),
    ("page", "platform/web/list.js", "made.chosen ? `From ${setName[from]}: ` :", "false ? `` :",
     "web_page_chromium"),
    ("page", "platform/web/page.js", "  page.workers.add(handle);\n", "", "web_page_chromium"),
    ("convert", "convert/run.cpp", "        if (is_one(folders[walk_chain[d]].facts, facts))",
     "        if (false)", "^altconv$"),
    ("convert", "convert/run.cpp", "    return a.device == b.device && a.inode == b.inode;",
     "    return a.device == b.device;", "^altconv$"),
    ("convert", "convert/run.cpp", "            if (guess_turn && chunk.length > chunk.unguessed)",
     "            if (false)", "^altconv$"),
    ("convert", "convert/run.cpp", "        chunk.unguessed = length;\n", "        chunk.unguessed = 0;\n", "^altconv$"),
    ("convert", "convert/run.cpp", "        platform::wake(sleeper_of(chunk), true);\n        platform::wake(sleeper_of(next), true);",
     "        platform::wake(sleeper_of(chunk), true);", "^altconv$"),
    ("guess", "guess/guess.cpp", "                if (below_20 != 0)\n                    break;\n", "", "^altconv$|altguess"),
    ("convert-windows", "platform/windows/convert_services.cpp",
     "    set_deleted(to_handle(file.handle), true);\n    CloseHandle(to_handle(file.handle));",
     "    CloseHandle(to_handle(file.handle));", "altconv_windows", "build-windows"),
    ("convert-windows", "platform/windows/convert_services.cpp",
     "                      set_facts(handle, facts, attributes_of(facts));", "                      true;",
     "altconv_windows", "build-windows"),
    ("convert-windows", "platform/windows/convert_services.cpp",
     "    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN", "    FILE_ATTRIBUTE_HIDDEN", "altconv_windows",
     "build-windows"),
    ("convert-windows", "platform/windows/convert_services.cpp",
     "    if (waited != WAIT_OBJECT_0 && WaitForSingleObject(those.semaphore, 0) != WAIT_OBJECT_0)\n"
     "        --those.waiting;\n", "", "altconv_windows", "build-windows"),
    ("convert-windows", "platform/windows/convert_services.cpp", "    for (DWORD at = 4, parts = 0;",
     "    for (DWORD at = 40, parts = 0;", "altconv_windows", "build-windows"),
    ("convert-windows", "platform/windows/convert_services.cpp",
     "            wide[count++] = static_cast<WCHAR>(0xDC00 + ((code - 0x10000) & 0x3FF));",
     "            wide[count++] = static_cast<WCHAR>(0xDC00 + ((code - 0x10000) & 0x1FF));", "altconv_windows",
     "build-windows"),
    ("convert", "convert/run.cpp", "        if (is_one(facts, source)) {",
     "if (false) {", "^altconv$"),
    ("convert", "convert/run.cpp", "        if (!empty) {\n", "        if (false) {\n", "^altconv$"),
    ("convert", "convert/run.cpp", "    if (from == asked.to)\n        return Way::copy;\n", "", "^altconv$"),
    ("convert", "convert/run.cpp", "        if (way_for(result) != way) {", "        if (false) {", "^altconv$"),
    ("convert", "convert/run.cpp", "    if (exists && there.kind != platform::Kind::folder)",
     "    if (false)", "^altconv$"),
    ("convert", "convert/run.hpp", "    if (word_count - i != 2)", "    if (word_count - i < 2)", "^altconv$"),
    ("convert", "convert/run.cpp", "        } else if (facts.kind == platform::Kind::link) {",
     "        } else if (false) {", "^altconv$"),
    ("convert", "convert/run.cpp", "    if (!platform::set_folder_facts(folder.copy, folder.facts)) {",
     "    if (false) {", "^altconv$"),
    ("convert", "platform/posix/convert_services.cpp", "constexpr unsigned kept_permissions = 0777;",
     "constexpr unsigned kept_permissions = 07777;", "^altconv$"),
    ("convert", "convert/run.cpp", "    if (byte_by_byte(way) && !reading.ended &&", "    if (byte_by_byte(way) && true &&",
     "^altconv$"),
    ("convert", "convert/run.cpp", "        const unsigned ascii = static_cast<unsigned>(__builtin_ctzll(high)) / 8;",
     "        const unsigned ascii = static_cast<unsigned>(__builtin_ctzll(high)) / 8 + (i == 0);", "^altconv$"),
    ("convert", "convert/run.cpp", "    if (way == Way::leave && !reading.ended && !worker.guesser.decided()) {",
     "    if (false) {", "^altconv$"),
    ("guess", "platform/posix/guess_services.cpp", "const int descriptor = stream >= 0 ?",
     "const int descriptor = stream >= 99 ?", "^altguess$"),
]


def run(command, **options):
    return subprocess.run(command, cwd=ROOT, capture_output=True, text=True, **options)


def failing_tests(build, tests):
    """The tests of the regular expression that fail, or None where none ran."""
    result = run(["ctest", "--test-dir", str(build), "-R", tests, "-j", "4"], timeout=3600)
    if "No tests were found" in result.stdout:
        return None
    return [line.split(" - ", 1)[1] for line in result.stdout.splitlines()
            if line.startswith("\t") and " - " in line]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--check", action="store_true")
    parser.add_argument("areas", nargs="*")
    arguments = parser.parse_args()
    if arguments.check:
        stale = [f"{name}: {text!r}" for _, name, text, *_ in FAULTS
                 if (ROOT / name).read_text().count(text) != 1]
        print("\n".join(stale) or f"each of the {len(FAULTS)} faults' texts stands once in its file")
        return 1 if stale else 0
    chosen = [f for f in FAULTS if not arguments.areas or f[0] in arguments.areas]
    missed = 0
    for area, name, text, planted, tests, *folder in chosen:
        build = ROOT / folder[0] if folder else Path(arguments.build)
        path = ROOT / name
        kept = path.read_text()
        if kept.count(text) != 1:
            sys.exit(f"{name}: the text of a fault is not there exactly once: {text!r}")
        try:
            path.write_text(kept.replace(text, planted))
            built = run(["cmake", "--build", str(build)], timeout=3600)
            failed = failing_tests(build, tests) if built.returncode == 0 else ["the build"]
        finally:
            path.write_text(kept)
        if failed is None:
            sys.exit(f"no test matches {tests!r} in {build}")
        missed += not failed
        print(f"{'caught' if failed else 'NOT CAUGHT'}: {area}, {name}: "
              f"{text.strip()[:60]!r} -> {planted.strip()[:40]!r}"
              + (f" (by {', '.join(failed)})" if failed else ""), flush=True)
    for folder in {Path(arguments.build), *(ROOT / f[5] for f in chosen if len(f) > 5)}:
        run(["cmake", "--build", str(folder)], timeout=3600)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
