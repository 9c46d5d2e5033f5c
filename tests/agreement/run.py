#!/usr/bin/env python3
"""Agreement test: for every fixture, the token trees that our lexer makes
equal those that the real compiler hands a proc macro.

    run.py LEX_DUMP WORK_DIR

Each fixture under fixtures/ calls `token_dump::dump! { … }` (and/or derives
`token_dump::Dump`); the proc macro in tests/token-dump prints what it
receives. `LEX_DUMP` (quillet-lex-dump) prints the same format from our
lexer, and with `--derive Dump` what quillet-expand would pass that derive.
A first line `// edition: N` picks the edition (default 2021).
"""
import difflib
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
FIXTURES = pathlib.Path(__file__).resolve().parent / "fixtures"


def blocks(text):
    return re.findall(r"TOKEN-DUMP-BEGIN\n(.*?)TOKEN-DUMP-END\n", text, re.S)


def edition_of(path):
    m = re.match(rb"(?:\xef\xbb\xbf)?// edition: (\d+)", path.read_bytes())
    return m.group(1).decode() if m else "2021"


def main():
    lex_dump, work = sys.argv[1], pathlib.Path(sys.argv[2])
    work.mkdir(parents=True, exist_ok=True)
    subprocess.run(["rustc", "--edition", "2021", "--crate-type", "proc-macro", "--crate-name", "token_dump",
                    "--extern", "proc_macro", "-o", str(work / "libtoken_dump.so"),
                    str(ROOT / "tests/token-dump/src/lib.rs")], check=True)
    passed = failed = 0
    for fixture in sorted(FIXTURES.glob("*.rs")):
        edition = edition_of(fixture)
        rustc = subprocess.run(["rustc", "--edition", edition, "--crate-type", "lib", "--emit", "metadata",
                                "--cap-lints", "allow", "--extern", f"token_dump={work / 'libtoken_dump.so'}",
                                "-o", str(work / (fixture.stem + ".rmeta")), str(fixture)],
                               capture_output=True, text=True)
        expected = blocks(rustc.stderr)
        ours = subprocess.run([lex_dump, f"--edition={edition}", "--derive=Dump", str(fixture)],
                              capture_output=True, text=True)
        actual = blocks(ours.stdout)
        problems = []
        if rustc.returncode != 0:
            problems.append("rustc failed:\n" + rustc.stderr)
        if ours.returncode != 0:
            problems.append("our lexer reported errors:\n" + ours.stderr)
        if not expected:
            problems.append("the compiler printed no dump")
        if expected != actual:
            diff = difflib.unified_diff("".join(expected).splitlines(), "".join(actual).splitlines(),
                                        "rustc", "quillet", lineterm="", n=2)
            problems.append("\n".join(list(diff)[:60]))
        if problems:
            failed += 1
            print(f"FAIL {fixture.name}")
            for p in problems:
                print("  " + p.replace("\n", "\n  "))
        else:
            passed += 1
            print(f"ok   {fixture.name} ({sum(b.count(chr(10)) for b in expected)} trees)")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
