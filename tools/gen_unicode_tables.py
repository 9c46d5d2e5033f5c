#!/usr/bin/env python3
"""Generates lexer/unicode_tables.inc, the character classes the Rust
lexer needs, from the Unicode Character Database (Debian's `unicode-data`
package installs it under /usr/share/unicode).

    python3 tools/gen_unicode_tables.py [UCD_DIR] > lexer/unicode_tables.inc

Each class is a sorted list of inclusive code point ranges; the lexer looks a
character up by binary search, and only for non-ASCII characters.
"""
import re
import sys
from pathlib import Path


def read_property_ranges(path, wanted):
    """Ranges of each wanted property of a UCD property file."""
    out = {name: [] for name in wanted}
    line_re = re.compile(r"^([0-9A-F]+)(?:\.\.([0-9A-F]+))?\s*;\s*(\w+)")
    for line in path.read_text(encoding="utf-8").splitlines():
        m = line_re.match(line)
        if m and m.group(3) in out:
            lo = int(m.group(1), 16)
            hi = int(m.group(2), 16) if m.group(2) else lo
            out[m.group(3)].append((lo, hi))
    return out


def read_general_categories(path):
    """The general category of every assigned code point."""
    cats = {}
    first = None
    for line in path.read_text(encoding="utf-8").splitlines():
        fields = line.split(";")
        cp, name, cat = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            first = cp
            continue
        if name.endswith(", Last>"):
            for c in range(first, cp + 1):
                cats[c] = cat
            continue
        cats[cp] = cat
    return cats


def merge(ranges):
    ranges = sorted(ranges)
    out = []
    for lo, hi in ranges:
        if out and lo <= out[-1][1] + 1:
            out[-1] = (out[-1][0], max(out[-1][1], hi))
        else:
            out.append((lo, hi))
    return out


def to_ranges(code_points):
    return merge((c, c) for c in code_points)


def emit(name, ranges, comment):
    lines = [f"// {comment}", f"inline constexpr CodeRange {name}[] = {{"]
    row = []
    for lo, hi in ranges:
        row.append(f"{{0x{lo:X}, 0x{hi:X}}},")
        if len(row) == 6:
            lines.append("    " + " ".join(row))
            row = []
    if row:
        lines.append("    " + " ".join(row))
    lines.append("};")
    return "\n".join(lines)


def read_normalization(ucd):
    """What identifier normalisation (NFC) needs: canonical combining
    classes, canonical decompositions, the pairs that compose, and the
    characters whose NFC quick check is not Yes."""
    ccc = {}
    decomp = {}
    for line in (ucd / "UnicodeData.txt").read_text(encoding="utf-8").splitlines():
        fields = line.split(";")
        cp = int(fields[0], 16)
        if fields[3] != "0":
            ccc[cp] = int(fields[3])
        if fields[5] and not fields[5].startswith("<"):
            decomp[cp] = [int(x, 16) for x in fields[5].split()]
    excluded = set()
    quick_no = []
    qc_re = re.compile(r"^([0-9A-F]+)(?:\.\.([0-9A-F]+))?\s*;\s*(\w+)(?:\s*;\s*(\w+))?")
    for line in (ucd / "DerivedNormalizationProps.txt").read_text(encoding="utf-8").splitlines():
        m = qc_re.match(line)
        if not m:
            continue
        lo = int(m.group(1), 16)
        hi = int(m.group(2), 16) if m.group(2) else lo
        if m.group(3) == "Full_Composition_Exclusion":
            excluded.update(range(lo, hi + 1))
        if m.group(3) == "NFC_QC" and m.group(4) in ("N", "M"):
            quick_no.append((lo, hi))
    compose = sorted((d[0], d[1], cp) for cp, d in decomp.items() if len(d) == 2 and cp not in excluded)
    return ccc, decomp, compose, merge(quick_no)


def emit_ccc(ccc):
    runs = []
    for cp in sorted(ccc):
        if runs and runs[-1][1] == cp - 1 and runs[-1][2] == ccc[cp]:
            runs[-1][1] = cp
        else:
            runs.append([cp, cp, ccc[cp]])
    body = " ".join(f"{{0x{lo:X}, 0x{hi:X}, {c}}}," for lo, hi, c in runs)
    return f"// Canonical_Combining_Class, where not 0\ninline constexpr CombiningClass combining_classes[] = {{\n{wrap(body)}\n}};"


def wrap(body, width=110):
    out, line = [], "   "
    for item in body.split(" "):
        if len(line) + len(item) + 1 > width:
            out.append(line)
            line = "   "
        line += " " + item
    out.append(line)
    return "\n".join(out)


def emit_decompositions(decomp):
    chars, entries = [], []
    for cp in sorted(decomp):
        entries.append(f"{{0x{cp:X}, {len(chars)}, {len(decomp[cp])}}},")
        chars.extend(decomp[cp])
    return ("// Canonical decompositions (one level): code point, offset and length in decomposition_chars\n"
            f"inline constexpr Decomposition decompositions[] = {{\n{wrap(' '.join(entries))}\n}};\n\n"
            f"inline constexpr char32_t decomposition_chars[] = {{\n{wrap(' '.join(f'0x{c:X},' for c in chars))}\n}};")


def emit_compositions(compose):
    body = " ".join(f"{{0x{a:X}, 0x{b:X}, 0x{c:X}}}," for a, b, c in compose)
    return ("// Canonical compositions that NFC makes, sorted by the pair\n"
            f"inline constexpr Composition compositions[] = {{\n{wrap(body)}\n}};")


def main():
    ucd = Path(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode")
    version = (ucd / "DerivedCoreProperties.txt").read_text(encoding="utf-8").splitlines()[0]
    core = read_property_ranges(ucd / "DerivedCoreProperties.txt",
                                ["XID_Start", "XID_Continue", "Grapheme_Extend"])
    props = read_property_ranges(ucd / "PropList.txt", ["Pattern_White_Space"])
    cats = read_general_categories(ucd / "UnicodeData.txt")

    # What `char::escape_debug` writes as `\u{…}`: grapheme extenders, and the
    # characters the standard library does not consider printable (separators
    # other than the space, controls, format characters, surrogates, private
    # use and unassigned code points).
    hidden = {"Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"}
    unprintable = [c for c in range(0x110000) if cats.get(c, "Cn") in hidden and c != 0x20]
    debug_escaped = merge(to_ranges(unprintable) + core["Grapheme_Extend"])

    print("// Generated by tools/gen_unicode_tables.py from the Unicode Character")
    print(f"// Database ({version.lstrip('# ')}). Do not edit.")
    print()
    print(emit("xid_start_ranges", merge(core["XID_Start"]), "XID_Start"))
    print()
    print(emit("xid_continue_ranges", merge(core["XID_Continue"]), "XID_Continue"))
    print()
    print(emit("pattern_white_space_ranges", merge(props["Pattern_White_Space"]), "Pattern_White_Space"))
    print()
    print(emit("debug_escaped_ranges", debug_escaped,
               "Escaped as \\u{...} by char::escape_debug: Grapheme_Extend and unprintable"))
    ccc, decomp, compose, quick_no = read_normalization(ucd)
    print()
    print(emit("nfc_maybe_not_ranges", quick_no, "NFC_Quick_Check No or Maybe"))
    print()
    print(emit_ccc(ccc))
    print()
    print(emit_decompositions(decomp))
    print()
    print(emit_compositions(compose))


if __name__ == "__main__":
    main()
