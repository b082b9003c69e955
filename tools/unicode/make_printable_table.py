#!/usr/bin/env python3
"""Writes the code points that the server language's repr escapes as not printable
(str.isprintable() false), as the front end follows them: Python 3.13 with Unicode 15.1.0.

- platform/values/printable_table.hpp: the constexpr table of their ranges;
- tests/fixtures/unicode/not_printable.txt: the same ranges, one a line ("first-last" or a lone
  code point, in hex), which the tests hold the table to;
- tests/fixtures/unicode/repr_cases.txt: texts (their code points in hex) with what str() of a
  list holding the text prints, one case a line, a tab between the two.

Other versions disagree on thousands of code points, so the script refuses to run under any
other. Run from anywhere with /root/.pyenv/versions/3.13.0/bin/python3 (or another 3.13.0):
    python3.13 tools/unicode/make_printable_table.py
"""
import pathlib
import sys
import unicodedata

PYTHON = (3, 13, 0)
UNICODE = "15.1.0"
ROOT = pathlib.Path(__file__).resolve().parents[2]
TABLE = ROOT / "platform/values/printable_table.hpp"
RANGES = ROOT / "tests/fixtures/unicode/not_printable.txt"
CASES = ROOT / "tests/fixtures/unicode/repr_cases.txt"

# Texts whose printing the tests check, each a list of code points.
TEXTS = [
    [0x3000],             # ideographic space (Zs)
    [0x2066],             # left-to-right isolate (Cf)
    [0xE000],             # private use (Co)
    [0x10FFFF],           # a noncharacter, unassigned (Cn)
    [0x00A0],             # no-break space (Zs)
    [0x00AD],             # soft hyphen (Cf)
    [0x1F600],            # an astral printable
    [0x20000],            # an astral printable (CJK extension B)
    [0x2FFC],             # printable since Unicode 15.1
    [0x0001, 0x001F, 0x007F, 0x0085, 0x009F],   # \x forms
    [0x0378, 0x200B, 0x2028, 0x2029, 0xFEFF, 0xFFFF],  # \u forms
    [0x1D173, 0xE0001, 0xF0000, 0x100000],      # \U forms
    [0x09, 0x0A, 0x0D, 0x5C, 0x20, 0x7E],       # the named escapes and the printable ends of ASCII
    [0x69, 0x74, 0x27, 0x73, 0x3000, 0x00E9],   # a single quote picks the double quotes
    [0x27, 0x22, 0x2066, 0x61],                 # both quotes: single quotes, the single escaped
    [0x00FF, 0x0100, 0xFFFD, 0x10000, 0x10FFFD],  # printable, each side of an escape's width
]


def check_python():
    if sys.version_info[:3] != PYTHON or unicodedata.unidata_version != UNICODE:
        sys.exit("make_printable_table.py: needs Python %s with Unicode %s, not %s with Unicode %s"
                 % (".".join(map(str, PYTHON)), UNICODE, sys.version.split()[0],
                    unicodedata.unidata_version))


def not_printable_ranges():
    ranges, start = [], None
    for cp in range(sys.maxunicode + 2):
        inside = cp <= sys.maxunicode and not chr(cp).isprintable()
        if inside and start is None:
            start = cp
        elif not inside and start is not None:
            ranges.append((start, cp - 1))
            start = None
    return ranges


def check_repr_follows_isprintable():
    # The table stands for repr's own choice: beyond ASCII, repr escapes exactly these.
    for cp in range(0x80, sys.maxunicode + 1):
        c = chr(cp)
        if (repr(c) != "'" + c + "'") == c.isprintable():
            sys.exit("make_printable_table.py: repr and isprintable disagree at U+%04X" % cp)


def table_text(ranges):
    lines = [
        "#pragma once",
        "// Written by tools/unicode/make_printable_table.py under Python %s (Unicode %s); do not"
        % (".".join(map(str, PYTHON)), UNICODE),
        "// edit. The code points that the server language's str.isprintable() calls not printable,",
        "// which its repr escapes: closed ranges in rising order, none touching the next.",
        "",
        "#include <array>",
        "#include <cstdint>",
        "",
        "namespace quenmoor::unicode {",
        "",
        "struct CodePointRange {",
        "    std::uint32_t first;",
        "    std::uint32_t last;",
        "};",
        "",
        "inline constexpr std::array<CodePointRange, %d> not_printable_ranges{{" % len(ranges),
    ]
    lines += ["    {0x%04X, 0x%04X}," % r for r in ranges]
    lines += ["}};", "", "}  // namespace quenmoor::unicode", ""]
    return "\n".join(lines)


def ranges_text(ranges):
    head = "# Python %s, Unicode %s: code points whose str.isprintable() is False\n" % (
        ".".join(map(str, PYTHON)), UNICODE)
    return head + "".join(("%04X\n" % a) if a == b else ("%04X-%04X\n" % (a, b))
                          for a, b in ranges)


def cases_text():
    head = "# Python %s, Unicode %s: code points of a text, a tab, str([text])\n" % (
        ".".join(map(str, PYTHON)), UNICODE)
    lines = []
    for cps in TEXTS:
        printed = str(["".join(map(chr, cps))])
        assert "\n" not in printed and "\t" not in printed
        lines.append(" ".join("%04X" % cp for cp in cps) + "\t" + printed + "\n")
    return head + "".join(lines)


def main():
    check_python()
    check_repr_follows_isprintable()
    ranges = not_printable_ranges()
    RANGES.parent.mkdir(parents=True, exist_ok=True)
    TABLE.write_text(table_text(ranges), encoding="utf-8", newline="\n")
    RANGES.write_text(ranges_text(ranges), encoding="utf-8", newline="\n")
    CASES.write_text(cases_text(), encoding="utf-8", newline="\n")


if __name__ == "__main__":
    main()
