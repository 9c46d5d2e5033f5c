#!/usr/bin/env python3
"""Every value that `rustc --print cfg` prints on this host is evaluated as
rustc evaluates it: an item under `#[cfg(VALUE)]` stays and one under
`#[cfg(not(VALUE))]` goes, in quillet-expand's previews, whether it asks
rustc (on PATH, or named by RUSTC) or, with no rustc to run, falls back on
its built-in table; and a value of another target (`--target`) as rustc
prints it for that target.

    host.py QUILLET_EXPAND WORK_DIR
"""
import pathlib
import re
import subprocess
import sys

OTHER = "aarch64-unknown-linux-gnu"
# The hosts whose values the built-in table holds.
TABLE_HOSTS = {"x86_64-unknown-linux-gnu", "aarch64-unknown-linux-gnu", "x86_64-apple-darwin", "aarch64-apple-darwin",
               "x86_64-pc-windows-msvc", "aarch64-pc-windows-msvc", "x86_64-pc-windows-gnu"}


def host_triple():
    out = subprocess.run(["rustc", "-vV"], capture_output=True, text=True, check=True).stdout
    return re.search(r"^host: (\S+)", out, re.M).group(1)


def printed(target=None):
    argv = ["rustc", "--print", "cfg"] + (["--target", target] if target else [])
    return subprocess.run(argv, capture_output=True, text=True, check=True).stdout.split()


def fixture(values):
    lines = ["use quillet::Display;", "#[derive(Display)]", "pub enum Cfg {"]
    for i, v in enumerate(values):
        lines += [f"    /// {i}", f"    #[cfg({v})] Kept{i},", f"    /// {i}", f"    #[cfg(not({v}))] Gone{i},"]
    return "\n".join(lines + ["}", ""])


def kept(tool, path, env=None, args=()):
    p = subprocess.run([tool, "--no-format", *args, str(path)], capture_output=True, text=True, env=env)
    if p.returncode != 0:
        sys.exit(f"quillet-expand failed:\n{p.stderr}")
    return set(re.findall(r"Self::(\w+) =>", p.stdout))


def main():
    tool, work = sys.argv[1], pathlib.Path(sys.argv[2])
    work.mkdir(parents=True, exist_ok=True)
    failed = 0
    host, other = printed(), printed(OTHER)
    # Values of either target, so that each run also has values to drop.
    values = sorted(set(host) | set(other))
    path = work / "cfg.rs"
    path.write_text(fixture(values))
    env_table = {"PATH": "/nonexistent", "RUSTC": "/nonexistent/rustc"}
    runs = [("rustc on PATH", host, (), None), (f"--target {OTHER}", other, ("--target", OTHER), None)]
    if host_triple() in TABLE_HOSTS:
        runs.append(("no rustc: the built-in table", host, (), env_table))
    else:
        print(f"skip the built-in table: it has no values for {host_triple()}")
    for what, target, args, env in runs:
        expected = {f"Kept{i}" if v in target else f"Gone{i}" for i, v in enumerate(values)}
        got = kept(tool, path, env, args)
        if got != expected:
            failed += 1
            wrong = sorted(values[int(re.sub(r"\D", "", k))] for k in got ^ expected)
            print(f"FAIL {what}: evaluated unlike rustc: {', '.join(wrong)}")
        else:
            print(f"ok   {what} ({len(values)} values)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
