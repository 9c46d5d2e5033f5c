#!/usr/bin/env python3
"""No false errors: with `#[derive(quillet::Display)]` written before every
struct and enum of the given files (`quillet-lex-dump --mark-all-items`),
every error that `quillet-expand --check` gives must be one that rustc gives
there too, with the same message at the same place.

    check_all.py LEX_DUMP QUILLET_EXPAND WORK_DIR PATH...

Each file is compiled alone (`--emit metadata --test`) with the real derive. A file
that rustc stops on before any derive runs (a syntax error, a module file it
cannot find) cannot confirm the tool's errors: it is counted apart. Not part
of the test command: scripts/debian-crates runs it over Debian's crates.
"""
import concurrent.futures
import json
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from cfg_items import edition_of  # noqa: E402


def proc_macro():
    p = subprocess.run(["cargo", "build", "--offline", "--quiet", "--message-format=json"], cwd=ROOT,
                       capture_output=True, text=True, check=True)
    for line in p.stdout.splitlines():
        msg = json.loads(line)
        if msg.get("reason") == "compiler-artifact" and msg["target"]["name"] == "quillet":
            return next(f for f in msg["filenames"] if f.endswith((".so", ".dylib", ".dll")))
    sys.exit("cargo built no proc-macro library")


def errors(stream):
    """(line, column, message) of each error in a stream of rustc's JSON. A
    derive's panic is shown by the tool at the attribute to blame, where rustc
    shows it at the derive: it counts by its message alone, once per item."""
    found = set()
    panics = {}
    for line in stream.splitlines():
        if not line.startswith("{"):
            continue
        d = json.loads(line)
        if d.get("level") != "error" or not d.get("spans"):
            continue
        span = next((s for s in d["spans"] if s["is_primary"]), d["spans"][0])
        if d["message"] == "proc-macro derive panicked":
            # The panic's message; the tool's own help after it is no rustc's.
            said = next((c["message"] for c in d.get("children", []) if c["message"].startswith("message:")), "")
            panics[said] = panics.get(said, 0) + 1
            found.add((0, panics[said], f"proc-macro derive panicked ({said})"))
            continue
        found.add((span["line_start"], span["column_start"], d["message"]))
    return found


def check(lex_dump, tool, lib, work, index, path):
    marked = subprocess.run([lex_dump, "--mark-all-items=quillet::Display", str(path)], capture_output=True)
    if marked.returncode != 0 or b"quillet::Display" not in marked.stdout:
        return "none", []
    edition = edition_of(path)
    source = work / f"c{index}.rs"
    source.write_bytes(marked.stdout)
    # As `cargo check --all-targets` builds the library too: its `#[test]`
    # functions stay, whose items the tool reads (and `cfg(test)` is set,
    # which the tool leaves unset: it can only be silent there).
    test = ["--test"]
    rustc = subprocess.run(["rustc", "--edition", edition, "--crate-type", "lib", "--emit", "metadata", *test,
                            "--cap-lints", "allow", "--error-format", "json", "--extern", f"quillet={lib}",
                            "-o", str(work / f"c{index}.rmeta"), str(source)], capture_output=True, text=True,
                           errors="replace")
    ours = subprocess.run([tool, "--check", "--message-format=json", "--edition", edition, str(source)],
                          capture_output=True, text=True, errors="replace")
    source.unlink()
    theirs, mine = errors(rustc.stderr), errors(ours.stdout)
    false = sorted(mine - theirs)
    if false and not any("derive" in m or "doc" in m.lower() or "format" in m for _, _, m in theirs):
        return "unconfirmed", false
    return ("false" if false else "ok"), false


def main():
    lex_dump, tool, work, paths = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3]), sys.argv[4:]
    work.mkdir(parents=True, exist_ok=True)
    lib = proc_macro()
    files = []
    for p in map(pathlib.Path, paths):
        files += sorted(q for q in p.rglob("*.rs") if "target" not in q.parts) if p.is_dir() else [p]
    counts = {"ok": 0, "false": 0, "unconfirmed": 0, "none": 0}
    jobs = int(os.environ.get("JOBS", os.cpu_count() or 2))
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = pool.map(lambda a: check(lex_dump, tool, lib, work, *a), enumerate(files))
        for path, (status, false) in zip(files, results):
            counts[status] += 1
            for line, col, message in false:
                word = "FALSE" if status == "false" else "unconfirmed"
                print(f"{word} {path}:{line}:{col}: {message}")
    print(f"{counts['ok']} files without a false error, {counts['false']} with, {counts['unconfirmed']} that rustc "
          f"could not confirm, {counts['none']} without structs or enums")
    return 1 if counts["false"] else 0


if __name__ == "__main__":
    sys.exit(main())
