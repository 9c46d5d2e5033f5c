#!/usr/bin/env python3
"""Configured items: for every struct, enum and union whose body says `cfg`
in the given files, what the tool hands a derive equals what rustc hands
it, item by item.

    cfg_items.py LEX_DUMP WORK_DIR [--corpus] PATH...

Each file is written out with `#[derive(token_dump::Dump)]` before each such
item (`quillet-lex-dump --mark-cfg-items`), then compiled by rustc with the
test-only proc macro of tests/token-dump, which prints its input, and read
by `quillet-lex-dump --derive=Dump`, which prints ours. Items are matched by
where their keyword stands. A directory stands for its `*.rs` files; a
crate's edition is read from the nearest Cargo.toml.

A file that rustc cannot expand (a syntax error, an unstable form) prints
no dump: it is counted and listed, and fails the run unless `--corpus` is
given (the corpus holds crates written for compilers we do not have).
"""
import concurrent.futures
import difflib
import os
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
KEYWORD = re.compile(r"^0 I (?:struct|enum|union) (\S+)$", re.M)


def blocks(text):
    return re.findall(r"TOKEN-DUMP-BEGIN\n(.*?)TOKEN-DUMP-END\n", text, re.S)


def by_item(text):
    items = {}
    for b in blocks(text):
        m = KEYWORD.search(b)
        # An item that derived Dump already is handed to it twice: the first
        # derive sees the second.
        items.setdefault(m.group(1) if m else b.split("\n", 1)[0], b)
    return items


def edition_of(path):
    m = re.match(rb"(?:\xef\xbb\xbf)?// edition: (\d+)", path.read_bytes())
    if m:
        return m.group(1).decode()
    for d in path.parents:
        manifest = d / "Cargo.toml"
        if manifest.is_file():
            e = re.search(r'^\s*edition\s*=\s*"(\d+)"', manifest.read_text(errors="replace"), re.M)
            return e.group(1) if e else "2015"
    return "2021"


def compare(lex_dump, lib, work, index, path):
    """(status, detail, items): status is ok, differs, unreached or none."""
    marked = subprocess.run([lex_dump, "--mark-cfg-items=Dump", str(path)], capture_output=True)
    if marked.returncode != 0 or b"token_dump::Dump" not in marked.stdout:
        return "none", "", 0
    edition = edition_of(path)
    source = work / f"f{index}.rs"
    source.write_bytes(marked.stdout)
    rustc = subprocess.run(["rustc", "--edition", edition, "--crate-type", "lib", "--emit", "metadata",
                            "--cap-lints", "allow", "--extern", f"token_dump={lib}", "-o",
                            str(work / f"f{index}.rmeta"), str(source)], capture_output=True, text=True,
                           errors="replace")
    ours = subprocess.run([lex_dump, f"--edition={edition}", "--derive=Dump", str(source)], capture_output=True,
                          text=True, errors="replace")
    expected, actual = by_item(rustc.stderr), by_item(ours.stdout)
    if not expected:
        first = next((l for l in rustc.stderr.splitlines() if l.startswith("error")), "no dump")
        return "unreached", first, len(actual)
    problems = []
    for key in sorted(set(expected) | set(actual)):
        if key not in actual:
            problems.append(f"item at {key}: only rustc derives it")
        elif key not in expected:
            continue  # rustc stopped before it, or a macro made it away
        elif expected[key] != actual[key]:
            diff = difflib.unified_diff(expected[key].splitlines(), actual[key].splitlines(), "rustc", "quillet",
                                        lineterm="", n=2)
            problems.append(f"item at {key}:\n" + "\n".join(list(diff)[:40]))
    source.unlink()
    return ("differs" if problems else "ok"), "\n".join(problems), len(expected)


def main():
    args = sys.argv[1:]
    corpus = "--corpus" in args
    args = [a for a in args if a != "--corpus"]
    lex_dump, work, paths = args[0], pathlib.Path(args[1]), args[2:]
    work.mkdir(parents=True, exist_ok=True)
    lib = work / "libtoken_dump.so"
    subprocess.run(["rustc", "--edition", "2021", "--crate-type", "proc-macro", "--crate-name", "token_dump",
                    "--extern", "proc_macro", "-o", str(lib), str(ROOT / "tests/token-dump/src/lib.rs")],
                   check=True)
    files = []
    for p in map(pathlib.Path, paths):
        files += sorted(q for q in p.rglob("*.rs") if "target" not in q.parts) if p.is_dir() else [p]
    jobs = int(os.environ.get("JOBS", os.cpu_count() or 2))
    counts = {"ok": 0, "differs": 0, "unreached": 0, "none": 0}
    items = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = pool.map(lambda a: compare(lex_dump, lib, work, *a), enumerate(files))
        for path, (status, detail, n) in zip(files, results):
            counts[status] += 1
            if status == "none":
                continue
            items += n if status != "unreached" else 0
            if status == "differs":
                print(f"FAIL {path}\n  " + detail.replace("\n", "\n  "))
            elif status == "unreached":
                print(f"skip {path}: rustc expanded nothing ({detail})")
    print(f"{counts['ok']} files agree ({items} items), {counts['differs']} differ, "
          f"{counts['unreached']} not expanded by rustc, {counts['none']} without configured items")
    return 1 if counts["differs"] or (counts["unreached"] and not corpus) else 0


if __name__ == "__main__":
    sys.exit(main())
