#!/usr/bin/env python3
"""The tool's verdict on messages against rustc's, derive by derive.

    run.py QUILLET_EXPAND [--seed N] [--count N] [--work DIR]

Generates COUNT derives (default 4400, half in each of two crates) from the format-string grammar, valid
and invalid, over tuple, named and unit structs and enum variants, with
messages from `///` comments, `#[quillet("…")]` and raw strings, into one
crate. cargo checks it with JSON diagnostics, the tool checks it with
`--check --message-format=json`, and each derive's diagnostics (by the lines
it spans) must be the same: level, code, message, primary spans, label and
the messages of the notes and helps. Type errors (E0277, E0308) are left out:
they need a type checker, and the tool says nothing of them.

A failure prints the seed and each derive that differs, with both sides.
fuzz/ and bench/ may run it with a larger count and other seeds.
"""
import argparse
import json
import os
import pathlib
import random
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
TYPE_ERRORS = {"E0277", "E0308"}
# rustc's E0425 may offer imports of std's items of the name (`E`, `PI`):
# the tool does not know std's items, and gives the error without the help.
UNKNOWN_TO_THE_TOOL = {"help: consider importing one of these constants", "help: consider importing this constant"}

# Pieces of the grammar, weighted towards what a user writes, and towards
# each way of getting it wrong.
TEXT = ["ab", " ", "x", "é", "{{", "}}", "ü ", "\\", "'", "\"", "\t", "日本", "\n", "\n * ", "%d", "%5.2f", "%%", "$x", "$1"]
NAMES = ["a", "bb", "c", "nope", "_", "r#a", "é", "type", "self", "bbb", "A", "a_b", "_0", "async", "gen", "Self"]
FILLS = ["x", "}", "{", "é", " ", "*", "0", ">", "<", "^"]
WIDTHS = ["5", "1$", "0$", "2$", "a$", "nope$", "bb$", "_$", "99999", "007", "é$", "x$"]
PRECISIONS = [".3", ".*", ".1$", ".0$", ".a$", ".nope$", ".99999", ".", ".bb$"]
TYPES = ["", "?", "x", "X", "x?", "X?", "e", "E", "o", "b", "q", "é", "_", "?#", "?x", "xx", "#?", "Q", "x ",
         "? ", "p"]
CLOSERS = ["}", "}", "}", "}", "}", " }", "", "?}", " rest}", ".b}", "()}", ">}", "?", "}}", ":}", "$}"]


def placeholder(rng, shape):
    out = "{"
    r = rng.random()
    if r < 0.35:
        if shape == "tuple":
            out += rng.choice(["0", "1", "2", "00", "01"])
        elif shape == "named":
            out += rng.choice(NAMES)
        else:
            out += rng.choice(["0", "a", ""])
    elif r < 0.5:
        out += rng.choice(NAMES + ["0", "1", "9"])
    elif r < 0.6:
        out += rng.choice(["", " ", " 0", "0 ", "a.b", "0.x", "a.0", "?", "a?", "?:x", "-", "{", "a{{a", "bb{{a",
                           "a{b", "a{{bb}{a"])
    if rng.random() < 0.55:
        out += ":"
        if rng.random() < 0.25:
            out += rng.choice(FILLS)
        if rng.random() < 0.35:
            out += rng.choice("<>^")
        if rng.random() < 0.15:
            out += rng.choice(["+", "-", "++", "+-"])
        if rng.random() < 0.15:
            out += "#"
        if rng.random() < 0.15:
            out += "0"
        if rng.random() < 0.3:
            out += rng.choice(WIDTHS)
        if rng.random() < 0.25:
            out += rng.choice(PRECISIONS)
        if rng.random() < 0.5:
            out += rng.choice(TYPES) if rng.random() < 0.4 else rng.choice(["", "?", "x", "X", "b", "o", "x?"])
    out += "}" if rng.random() < 0.7 else rng.choice(CLOSERS)
    return out


def message(rng, shape):
    parts = []
    for _ in range(rng.randint(1, 4)):
        if rng.random() < 0.4:
            parts.append(rng.choice(TEXT))
        else:
            parts.append(placeholder(rng, shape))
    if rng.random() < 0.05:
        parts.append(rng.choice(["{", "}", "{0", "{a"]))
    return "".join(parts)


def rust_string(s):
    out = '"'
    for c in s:
        if c == '"':
            out += '\\"'
        elif c == "\\":
            out += "\\\\"
        elif c == "\t":
            out += "\\t" if len(out) % 2 else "\t"
        else:
            out += c
    return out + '"'


FIELDS = {"tuple": "(u8, u8)", "named": " { a: u8, bb: u8 }", "unit": ""}


def message_attr(rng, msg, docs):
    """The attribute lines that give `msg`."""
    r = rng.random() if docs else 0.45 + 0.55 * rng.random()
    if r < 0.45 and "\n" not in msg and "\t" not in msg:
        return ["/// " + msg.strip()]
    if r < 0.45 and "*/" not in msg and "/*" not in msg:
        return ("/** " + msg + " */").split("\n")
    if r < 0.55 and '"' not in msg:
        return ["#[quillet(r" + '"' + msg + '"' + ")]"]
    if r < 0.6 and '"#' not in msg:
        return ["#[quillet(r#\"" + msg + "\"#)]"]
    return ["#[quillet(" + rust_string(msg) + ")]"]


def generate(seed, count, docs):
    rng = random.Random(seed * 2 + docs)
    lines = ["use quillet::Display;", ""]
    ranges = []
    for i in range(count):
        start = len(lines) + 1
        if rng.random() < 0.2:
            # An enum: each variant a message of its own shape.
            lines.append("#[derive(Display)]")
            lines.append("pub enum Enum%d {" % i)
            for k in range(rng.randint(1, 2)):
                shape = rng.choice(list(FIELDS))
                lines.extend("    " + a for a in message_attr(rng, message(rng, shape), docs))
                lines.append("    V%d%s," % (k, FIELDS[shape]))
            lines.append("}")
        else:
            shape = rng.choice(list(FIELDS))
            attr = message_attr(rng, message(rng, shape), docs)
            if attr[0].startswith("///"):
                lines.extend(attr + ["#[derive(Display)]"])
            else:
                lines.extend(["#[derive(Display)]"] + attr)
            lines.append("pub struct Sample%d%s%s" % (i, FIELDS[shape], ";" if shape != "named" else ""))
        ranges.append((start, len(lines)))
        lines.append("")
    return "\n".join(lines) + "\n", ranges


def normal(d):
    """What must agree of one diagnostic."""
    primary = sorted((s["line_start"], s["column_start"], s["line_end"], s["column_end"])
                     for s in d["spans"] if s["is_primary"])
    labels = sorted(s["label"] or "" for s in d["spans"] if s["is_primary"] and s["label"])
    children = sorted(c["level"] + ": " + c["message"] for c in d["children"]
                      if c["level"] + ": " + c["message"] not in UNKNOWN_TO_THE_TOOL)
    return (d["level"], (d.get("code") or {}).get("code") or "", d["message"], tuple(primary), tuple(labels),
            tuple(children))


def by_derive(diagnostics, ranges):
    starts = [a for a, _ in ranges]
    out = {}
    import bisect
    for d in diagnostics:
        code = (d.get("code") or {}).get("code")
        # The tool's own warnings say what rustc leaves silent.
        if code in TYPE_ERRORS or d["level"] != "error":
            continue
        spans = [s for s in d["spans"] if s["is_primary"] and s["file_name"].endswith("lib.rs")]
        if not spans:
            continue
        k = bisect.bisect_right(starts, spans[0]["line_start"]) - 1
        if k < 0 or spans[0]["line_start"] > ranges[k][1]:
            continue
        out.setdefault(k, []).append(normal(d))
    return {k: sorted(v) for k, v in out.items()}


def rustc_diagnostics(crate, work):
    env = dict(os.environ, CARGO_TARGET_DIR=str(work / "target"))
    p = subprocess.run(["cargo", "check", "--offline", "--quiet", "--message-format=json"], cwd=crate, env=env,
                       capture_output=True, text=True)
    out = []
    for line in p.stdout.splitlines():
        m = json.loads(line)
        if m.get("reason") == "compiler-message":
            out.append(m["message"])
    if "panicked" in p.stderr or "unexpectedly panicked" in p.stdout:
        sys.exit("rustc panicked on the generated crate:\n" + p.stderr[-4000:])
    return out


def tool_diagnostics(tool, crate):
    p = subprocess.run([tool, "--check", "--message-format=json"], cwd=crate, capture_output=True, text=True)
    if p.returncode not in (0, 1):
        sys.exit("the tool failed (%d):\n%s" % (p.returncode, p.stderr[-4000:]))
    out = []
    for line in p.stdout.splitlines():
        m = json.loads(line)
        if m.get("$message_type") == "diagnostic":
            out.append(m)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("--seed", type=int, default=25)
    ap.add_argument("--count", type=int, default=4400)
    ap.add_argument("--work", default=str(ROOT / "target" / "format-args"))
    args = ap.parse_args()
    args.tool = os.path.abspath(args.tool)
    work = pathlib.Path(args.work)
    # A derive the core refuses (an unknown trait in a doc comment) stops
    # rustc from reporting unresolved names anywhere in its crate: one crate
    # has doc comments, the other only attributes, whose names are resolved.
    total_bad = total = refused = 0
    for docs in (True, False):
        count = args.count // 2
        crate = work / ("seed%d-%d-%s" % (args.seed, count, "docs" if docs else "attrs"))
        bad, n, failing = compare(args.tool, work, crate, args.seed, count, docs)
        total_bad += bad
        total += n
        refused += failing
    print("format_args: seed %d, %d derives (%d refused by rustc), %d differ" % (args.seed, total, refused, total_bad))
    sys.exit(1 if total_bad else 0)


def compare(tool, work, crate, seed, count, docs):
    (crate / "src").mkdir(parents=True, exist_ok=True)
    # Keywords differ by edition, and so does how rustc names them.
    (crate / "Cargo.toml").write_text(
        '[package]\nname = "generated"\nversion = "0.0.0"\nedition = "%s"\npublish = false\n\n'
        '[dependencies]\nquillet = { path = %s }\n\n[workspace]\n' % ("2024" if docs else "2018", json.dumps(str(ROOT))))
    text, ranges = generate(seed, count, docs)
    lib = crate / "src" / "lib.rs"
    if not lib.exists() or lib.read_text(encoding="utf-8") != text:
        lib.write_text(text, encoding="utf-8")
    theirs = by_derive(rustc_diagnostics(crate, work), ranges)
    ours = by_derive(tool_diagnostics(tool, crate), ranges)
    lines = text.split("\n")
    bad = [k for k in range(len(ranges)) if theirs.get(k, []) != ours.get(k, [])]
    for k in bad[:40]:
        a, b = ranges[k]
        print("--- %s, derive at lines %d-%d:" % (crate.name, a, b))
        print("\n".join(lines[a - 1:b]))
        print("  rustc:", theirs.get(k, []))
        print("  tool: ", ours.get(k, []))
    return len(bad), len(ranges), sum(1 for k in range(len(ranges)) if theirs.get(k))


if __name__ == "__main__":
    main()
