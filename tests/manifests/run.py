#!/usr/bin/env python3
"""Manifests that cargo refuses: each case below is written to a scratch
folder, and the tool's errors there must be the ones cargo prints, word for
word (cargo's warnings left out): `cargo metadata --no-deps` for what cargo
refuses on reading the manifests, `cargo check` for what only its resolver
sees (a cycle of path dependencies).

    run.py QUILLET_EXPAND                 quillet-expand --check in each case (in the
                                          case's folder, or the one it names)
    run.py --cargo-quillet DIR            `cargo quillet check`, with DIR (holding
                                          the cargo-quillet binary) on PATH

Every case must fail in the front end too, with cargo's status for cargo
quillet (101), but for the few that cargo accepts, which must pass.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile


def package(name, extra="", version="0.1.0"):
    return f'[package]\nname = "{name}"\nversion = "{version}"\nedition = "2021"\n{extra}'


def nested(opener, closer, n):
    return package("deep", "\n[package.metadata]\nx = " + opener * n + "1" + closer * n + "\n")


LIB = {"src/lib.rs": ""}
CASES = [
    ("unclosed table", {"Cargo.toml": '[package\nname = "a"\n'}),
    ("unclosed basic string", {"Cargo.toml": '[package]\nname = "a\nversion = "0.1.0"\n'}),
    ("unclosed literal string", {"Cargo.toml": "[package]\nname = 'a\n"}),
    ("key with no value", {"Cargo.toml": '[package]\nname "a"\n'}),
    ("duplicate key", {"Cargo.toml": '[package]\nname = "a"\nname = "b"\nversion = "0.1.0"\n'}),
    ("duplicate table", {"Cargo.toml": package("a") + '[package]\nname = "b"\n'}),
    ("unclosed inline table", {"Cargo.toml": package("a", '\n[dependencies]\nb = { path = "b"\n')}),
    ("unclosed array", {"Cargo.toml": package("a", '\n[features]\nx = ["y"\n')}),
    ("81 nested inline tables", {"Cargo.toml": nested("{ a = ", " }", 81), **LIB}),
    ("81 nested arrays", {"Cargo.toml": nested("[", "]", 81), **LIB}),
    ("800 000 nested inline tables", {"Cargo.toml": nested("{ a = ", " }", 800_000), **LIB}),
    ("unknown edition", {"Cargo.toml": package("a").replace("2021", "2019"), **LIB}),
    ("edition of the wrong type", {"Cargo.toml": package("a").replace('"2021"', "2021"), **LIB}),
    ("edition as a list", {"Cargo.toml": package("a").replace('"2021"', '["2021"]'), **LIB}),
    ("name of the wrong type", {"Cargo.toml": package("a").replace('"a"', "true"), **LIB}),
    ("version of the wrong type", {"Cargo.toml": package("a").replace('"0.1.0"', "1.5"), **LIB}),
    ("no package name", {"Cargo.toml": '[package]\nversion = "0.1.0"\n', **LIB}),
    ("virtual manifest with dependencies", {"Cargo.toml": '[dependencies]\na = "1"\n'}),
    ("virtual manifest with a library", {"Cargo.toml": '[lib]\npath = "x.rs"\n'}),
    ("member with a TOML error", {"Cargo.toml": '[workspace]\nmembers = ["m"]\n', "m/Cargo.toml": '[package]\nname = "m\n'}),
    ("member with an unknown edition",
     {"Cargo.toml": '[workspace]\nmembers = ["m"]\n', "m/Cargo.toml": package("m").replace("2021", "2019"),
      "m/src/lib.rs": ""}),
    ("listed member without a manifest", {"Cargo.toml": '[workspace]\nmembers = ["gone"]\n', "gone/src/lib.rs": ""}),
    ("glob member without a manifest",
     {"Cargo.toml": '[workspace]\nmembers = ["crates/*"]\n', "crates/a/Cargo.toml": package("a"),
      "crates/a/src/lib.rs": "", "crates/empty/README": ""}),
    ("default member that is no member",
     {"Cargo.toml": '[workspace]\nmembers = ["a"]\ndefault-members = ["b"]\n', "a/Cargo.toml": package("a"),
      "a/src/lib.rs": "", "b/Cargo.toml": package("b"), "b/src/lib.rs": ""}),
    ("package that depends on itself", {"Cargo.toml": package("a", '\n[dependencies]\na = { path = "." }\n'), **LIB},
     "check"),
    ("pair of packages that depend on each other",
     {"Cargo.toml": '[workspace]\nmembers = ["a", "b"]\nresolver = "2"\n',
      "a/Cargo.toml": package("a", '\n[dependencies]\nb = { path = "../b" }\n'), "a/src/lib.rs": "",
      "b/Cargo.toml": package("b", '\n[build-dependencies]\na = { path = "../a" }\n'), "b/src/lib.rs": ""},
     "check"),
    ("package under a workspace that is none of its members",
     {"Cargo.toml": '[workspace]\nmembers = ["a"]\n', "a/Cargo.toml": package("a"), "a/src/lib.rs": "",
      "inner/Cargo.toml": package("inner"), "inner/src/lib.rs": ""},
     "metadata", "inner"),
    ("cycle through workspace dependencies",
     {"Cargo.toml": '[workspace]\nmembers = ["a", "b"]\nresolver = "2"\n\n[workspace.dependencies]\n'
                    'a = { path = "a" }\nb = { path = "b" }\n',
      "a/Cargo.toml": package("a", "\n[dependencies]\nb.workspace = true\n"), "a/src/lib.rs": "",
      "b/Cargo.toml": package("b", "\n[dependencies]\na = { workspace = true }\n"), "b/src/lib.rs": ""},
     "check"),
    ("dev-dependencies may loop",
     {"Cargo.toml": '[workspace]\nmembers = ["a", "b"]\nresolver = "2"\n',
      "a/Cargo.toml": package("a", '\n[dependencies]\nb = { path = "../b" }\n'),
      "a/src/lib.rs": "", "b/Cargo.toml": package("b", '\n[dev-dependencies]\na = { path = "../a" }\n'),
      "b/src/lib.rs": ""},
     "accepts"),
]


def errors(text):
    """The error blocks of `text`, cargo's warnings (and their notes) left out."""
    out, keep = [], False
    for line in text.splitlines():
        if re.match(r"(warning|error)(\[\w+\])?: ", line):
            keep = line.startswith("error")
        if keep:
            out.append(line.rstrip())
    return "\n".join(l for l in out).strip("\n").replace("\n\n\n", "\n\n")


def main():
    args = sys.argv[1:]
    cargo_quillet = args[1] if args[0] == "--cargo-quillet" else None
    tool = None if cargo_quillet else str(pathlib.Path(args[0]).resolve())
    env = dict(os.environ)
    if cargo_quillet:
        env["PATH"] = str(pathlib.Path(cargo_quillet).resolve()) + os.pathsep + env["PATH"]
    failed = 0
    for name, files, *how in CASES:
        cwd_rel = how[1] if len(how) > 1 else "."
        work = pathlib.Path(tempfile.mkdtemp(prefix="quillet-manifest-"))
        try:
            for rel, text in files.items():
                (work / rel).parent.mkdir(parents=True, exist_ok=True)
                (work / rel).write_text(text)
            accepts = bool(how) and how[0] == "accepts"
            if how and how[0] != "metadata":
                cargo_argv = ["cargo", "check", "--offline", "--quiet"]
            else:
                cargo_argv = ["cargo", "metadata", "--no-deps", "--offline", "--format-version", "1"]
            cargo = subprocess.run(cargo_argv, cwd=work / cwd_rel, capture_output=True, text=True,
                                   env=dict(env, CARGO_TARGET_DIR=str(work / "target")))
            argv = ["cargo", "quillet", "check", "--quiet"] if cargo_quillet else [tool, "--check"]
            ours = subprocess.run(argv, cwd=work / cwd_rel, capture_output=True, text=True, env=env)
            problems = []
            if (cargo.returncode == 0) != accepts:
                problems.append("cargo " + ("refuses" if accepts else "accepts") + " it")
            if accepts != (ours.returncode == 0) or (cargo_quillet and not accepts and ours.returncode != 101):
                problems.append(f"exit status {ours.returncode}")
            if errors(ours.stderr) != errors(cargo.stderr):
                problems.append(f"--- cargo\n{errors(cargo.stderr)}\n--- ours\n{errors(ours.stderr)}")
            if problems:
                failed += 1
                print(f"FAIL {name}\n  " + "\n".join(problems).replace("\n", "\n  "))
            else:
                print(f"ok   {name}")
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
