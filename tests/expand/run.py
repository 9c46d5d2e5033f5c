#!/usr/bin/env python3
"""Golden tests of quillet-expand: each tests/expand/NAME.rs is run through
the tool and its output compared with NAME.out beside it (standard output,
then `--- stderr` and standard error, then `--- exit N`).

    run.py QUILLET_EXPAND            compare
    QUILLET_BLESS=1 run.py ...       rewrite the .out files
    run.py --wrapper W ... TOOL.exe  run a cross-built tool under the
                                     command W… (one word a --wrapper) and
                                     compare its output with the .out files
                                     only (rustc and cargo are the host's)

Each directory crates/NAME is a crate or workspace: the tool runs inside it
with no file argument (crate mode) and is compared with crates/NAME.out, and
its diagnostics with those of `cargo build --workspace --all-targets` there;
the packages it reads with the workspace members of `cargo metadata`.

With a nightly toolchain, the code the tool generates for each such fixture
must also equal the real expansion (`rustc +nightly -Zunpretty=expanded`),
token by token, once `write!` is written as rustc prints it. A line
`// macro-made: A B` names items that macro calls of the fixture make, which
rustc derives and the tool leaves alone; `// printed-resolved: A B` items
whose `format_args!` rustc prints as it resolved it, not as written.

A fixture run with `--message-format=json` is compared with rustc's
`--error-format=json` instead, object by object, and one run with
`--message-format=short` with rustc's `--error-format=short`, line by line.

A first line `// args: …` gives the tool's options (default `--no-format`,
so that the files do not depend on the installed rustfmt). With
`--color=always` there, the compiler is asked for colours too.

Unless the fixture says `// not-rustc`, the tool's diagnostics must also
equal what the compiler itself reports for the file with the real derive
(built with cargo), less rustc's closing `aborting due to` lines: the tool
promises the same messages, lines, columns and carets.

The tool's own warnings are not the compiler's: they are left out of that
comparison, and each is confirmed against what rustc then does instead (a
struct said to get no impl does not implement Display; a helper attribute
said to do nothing changes no expansion when blanked out; a placeholder
said to name no field is rejected there). A derive panic that the tool shows
at a doc attribute must be the one rustc shows at the derive.
"""
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
# rustc's closing lines, which the tool does not print.
SUMMARY = re.compile(r"error(\x1b\[[0-9;]*m)*: aborting due to|For more information about")
NOTE = re.compile(r"note: \S+:\d+: \d+ derives? inside `[^`]+!` not previewed")


def fixture_args(fixture):
    first = fixture.read_text(encoding="utf-8-sig", errors="replace").split("\n", 1)[0].rstrip("\r")
    m = re.match(r"// args: (.*)", first)
    return m.group(1).split() if m else ["--no-format"]


def run_tool(tool, fixture):
    args = [fixture.name if a == "FILE" else a for a in fixture_args(fixture)]
    if not any(a == fixture.name or a == "-" for a in args):
        args.append(fixture.name)
    stdin = fixture.read_bytes() if "-" in args else None
    p = subprocess.run(WRAPPER + [tool] + args, cwd=HERE, input=stdin, capture_output=True, timeout=120)
    out = p.stdout.decode("utf-8", "replace")
    err = p.stderr.decode("utf-8", "replace")
    # The tool's own notes (derives it passed over) are not the compiler's.
    diagnostics = "".join(l for l in err.splitlines(keepends=True) if not NOTE.match(l))
    return p.returncode, diagnostics, f"{out}--- stderr\n{err}--- exit {p.returncode}\n"


def proc_macro_path():
    p = subprocess.run(["cargo", "build", "--offline", "--quiet", "--message-format=json"], cwd=ROOT,
                       capture_output=True, text=True)
    if p.returncode != 0:
        sys.exit("cargo build of the derive failed:\n" + p.stderr)
    for line in p.stdout.splitlines():
        msg = json.loads(line)
        if msg.get("reason") == "compiler-artifact" and msg["target"]["name"] == "quillet":
            return next(f for f in msg["filenames"] if f.endswith((".so", ".dylib", ".dll")))
    sys.exit("cargo built no proc-macro library")


def rustc_cfgs(fixture):
    """The fixture's `--cfg` and `--features` options as rustc's `--cfg`s."""
    args, out = fixture_args(fixture), []
    for flag, value in zip(args, args[1:]):
        if flag == "--cfg":
            out += ["--cfg", value]
        elif flag == "--features":
            for f in filter(None, re.split(r"[ ,]", value)):
                out += ["--cfg", f'feature="{f}"']
    return out


TOKEN = re.compile(r"""\s+|//[^\n]*|/\*.*?\*/|r(#*)".*?"\1|"(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])'|"""
                   r"""'?[A-Za-z_][A-Za-z0-9_]*|[0-9][A-Za-z0-9_.]*|.""", re.S)


def tokens(text):
    return [m.group(0) for m in TOKEN.finditer(text) if not m.group(0).isspace() and not m.group(0).startswith(("//", "/*"))]


def derive_blocks(text):
    """The `const _: () = { … };` blocks of an expansion, as token lists."""
    ts, blocks, i = tokens(text), [], 0
    while i + 7 <= len(ts):
        if ts[i:i + 7] != ["const", "_", ":", "(", ")", "=", "{"]:
            i += 1
            continue
        depth, j = 0, i + 6
        while j < len(ts):
            depth += {"{": 1, "(": 1, "[": 1, "}": -1, ")": -1, "]": -1}.get(ts[j], 0)
            j += 1
            if depth == 0:
                break
        blocks.append(ts[i:j])
        i = j
    return blocks


def as_rustc_prints(block):
    """Our `write!(formatter, "…", a)` as the expanded form rustc prints:
    `formatter.write_fmt(format_args!("…", a))`."""
    out, i = [], 0
    while i < len(block):
        if block[i:i + 5] == ["write", "!", "(", "formatter", ","]:
            depth, j = 1, i + 3
            while depth:
                depth += {"(": 1, ")": -1}.get(block[j], 0)
                j += 1
            out += ["formatter", ".", "write_fmt", "(", "format_args", "!", "("] + as_rustc_prints(block[i + 5:j - 1])
            out += [")", ")"]
            i = j
        else:
            out.append(block[i])
            i += 1
    return out


def printing_normalised(block):
    """What rustc's printer changes: it numbers a format string's holes
    (`{0:?}`) and drops the comma after a match arm's block."""
    out = []
    for t in block:
        if t == "," and out and out[-1] == "}":
            continue
        out.append(re.sub(r"(?<!\{)\{\d+", "{", t) if t.startswith('"') else t)
    return out


def failed_format_args(expected, actual):
    """Ours with each `format_args!(…)` dropped to `()` where rustc prints
    `()`: it prints so the call it rejected (an invalid format string)."""
    out, i, j = [], 0, 0
    while j < len(actual):
        if actual[j:j + 3] == ["format_args", "!", "("] and expected[i:i + 2] == ["(", ")"]:
            depth, j = 1, j + 3
            while depth:
                depth += {"(": 1, ")": -1}.get(actual[j], 0)
                j += 1
            out += ["(", ")"]
            i += 2
            continue
        out.append(actual[j])
        i, j = i + 1, j + 1
    return out


def impl_name(block):
    return block[block.index("for") + 1] if "for" in block else None


def scratch_dir():
    """This checkout's own scratch space: two checkouts tested at once on one
    machine must not build into each other's."""
    return ROOT / "target" / "quillet-expand-golden"


def nightly_proc_macro(work):
    """The derive built by nightly cargo, whose rustc can print expansions;
    None without a nightly toolchain."""
    env = dict(os.environ, CARGO_TARGET_DIR=str(work / "nightly"))
    p = subprocess.run(["cargo", "+nightly", "build", "--offline", "--quiet", "--message-format=json"], cwd=ROOT,
                       capture_output=True, text=True, env=env)
    if p.returncode != 0:
        return None
    for line in p.stdout.splitlines():
        msg = json.loads(line)
        if msg.get("reason") == "compiler-artifact" and msg["target"]["name"] == "quillet":
            return next(f for f in msg["filenames"] if f.endswith((".so", ".dylib", ".dll")))
    return None


def expansion_problem(tool, lib, fixture):
    """Our generated code against rustc's real expansion (-Zunpretty=expanded)."""
    args = [a for a in fixture_args(fixture) if a not in ("--check", "FILE", "-")] + ["--no-format"]
    ours = subprocess.run([tool] + args + [fixture.name], cwd=HERE, capture_output=True, text=True).stdout
    real = subprocess.run(["rustc", "+nightly", "--edition", "2021", "--crate-type", "lib", "-Zunpretty=expanded"] +
                          rustc_cfgs(fixture) + ["--extern", f"quillet={lib}", fixture.name],
                          cwd=HERE, capture_output=True, text=True).stdout
    # Items that a macro call makes: rustc derives them, the tool does not.
    m = re.search(r"// macro-made: (.*)", fixture.read_text(encoding="utf-8-sig"))
    made = set(m.group(1).split()) if m else set()
    # Items whose `format_args!` rustc prints as it resolved it (`.*` as
    # `.0$`, an unknown trait as `{}` and the names it captured).
    m = re.search(r"// printed-resolved: (.*)", fixture.read_text(encoding="utf-8-sig"))
    resolved = set(m.group(1).split()) if m else set()
    expected = [printing_normalised(b) for b in derive_blocks(real) if impl_name(b) not in made | resolved]
    actual = [printing_normalised(as_rustc_prints(b)) for b in derive_blocks(ours) if impl_name(b) not in resolved]
    if len(expected) == len(actual):
        actual = [failed_format_args(e, a) for e, a in zip(expected, actual)]
    if expected == actual:
        return None
    return ("generated code differs from rustc's expansion:\n--- rustc\n" + "\n".join(" ".join(b) for b in expected) +
            "\n--- ours\n" + "\n".join(" ".join(b) for b in actual))


def json_diagnostics(text):
    """rustc's JSON diagnostics, less its closing summary, and less what the
    tool does not carry: the long explanation of a code, and where the
    derive is defined (the fixtures' crate is quillet itself, which does not
    depend on quillet by path)."""
    found = []
    for line in text.splitlines():
        if not line.startswith("{"):
            continue
        d = json.loads(line)
        if d["level"] == "failure-note" or d["message"].startswith("aborting due to"):
            continue
        stack = [d]
        while stack:
            node = stack.pop()
            if node.get("code"):
                node["code"]["explanation"] = None
            for sp in node["spans"]:
                if sp["expansion"]:
                    sp["expansion"]["def_site_span"] = None
            stack.extend(node["children"])
        found.append(d)
    return found


def rustc_diagnostics(lib, fixture, work, extra=()):
    color = "always" if "--color=always" in fixture_args(fixture) else "never"
    p = subprocess.run(["rustc", "--color", color, "--edition", "2021", "--crate-type", "lib", "--emit", "metadata", *extra] + rustc_cfgs(fixture) + [
                        "-A", "warnings", "--extern", f"quillet={lib}", "-o",
                        str(work / (fixture.stem + ".rmeta")), fixture.name],
                       cwd=HERE, capture_output=True, text=True)
    if extra:
        return p.stderr
    sgr = r"(?:\x1b\[[0-9;]*m)*"
    err = re.sub(sgr + r"error" + sgr + r": aborting due to .*\n\n?", "", p.stderr)
    err = re.sub(sgr + r"For more information about (this|an) error.*\n", "", err)
    return err


CARGO_NOISE = re.compile(r"^(\s*(Compiling|Locking|Finished|Checking) |warning: .*(no edition set|build failed)|error: could not compile"
                         r"|For more information about|Some errors have detailed explanations)")


def blocks(text):
    """Diagnostics as a sorted list of blocks: crates build in parallel."""
    kept = "".join(l for l in text.splitlines(keepends=True) if not CARGO_NOISE.match(l) and not NOTE.match(l))
    return sorted(b.strip("\n") for b in kept.split("\n\n") if b.strip())


def run_crate_output(tool, crate):
    # A tree that never ends must not stall the run: a hang fails it.
    p = subprocess.run(WRAPPER + [tool, "--no-format"], cwd=crate, capture_output=True, timeout=120)
    out, err = p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
    return f"{out}--- stderr\n{err}--- exit {p.returncode}\n", err


def run_crate(tool, crate, work):
    """A crate (or workspace) directory: the tool runs inside it with no file
    argument, and its diagnostics must be the ones `cargo build` reports for
    every target, in any order."""
    actual, err = run_crate_output(tool, crate)
    env = dict(os.environ, CARGO_TARGET_DIR=str(work / "crates"))
    # Crate mode reads every member, whatever `default-members` chooses.
    cargo = subprocess.run(["cargo", "build", "--offline", "--quiet", "--workspace", "--all-targets", "--keep-going"],
                           cwd=crate, capture_output=True, text=True, env=env)
    return actual, blocks(err), blocks(cargo.stderr)


def members_problem(tool, crate):
    """The packages crate mode reads (quillet-members, beside the tool) must
    be the workspace members that `cargo metadata --no-deps` lists."""
    members = pathlib.Path(tool).parent / "quillet-members"
    ours = subprocess.run([str(members)], cwd=crate, capture_output=True, text=True).stdout.split("\n")
    meta = subprocess.run(["cargo", "metadata", "--no-deps", "--offline", "--format-version", "1"], cwd=crate,
                          capture_output=True, text=True)
    if meta.returncode != 0:
        return "cargo metadata failed:\n" + meta.stderr
    m = json.loads(meta.stdout)
    ids = set(m["workspace_members"])
    theirs = sorted(str(pathlib.Path(p["manifest_path"]).resolve()) for p in m["packages"] if p["id"] in ids)
    ours = sorted(l for l in ours if l)
    if ours != theirs:
        return "members differ from cargo metadata's:\n--- cargo\n" + "\n".join(theirs) + "\n--- ours\n" + "\n".join(ours)
    return None


LINT_SUMMARY = re.compile(r"^(\x1b\[[0-9;]*m)*warning(\x1b\[[0-9;]*m)*: (\x1b\[[0-9;]*m)*\d+ warnings? emitted")
PANIC = "error: proc-macro derive panicked"


def split_lints(err):
    """The tool's stderr less its own warnings and their count."""
    kept = [b for b in err.split("\n\n") if not re.match(r"(\x1b\[[0-9;]*m)*warning", b)]
    text = "\n\n".join(kept)
    return text if text.strip() else ""


def panics_as_rustc(ours, rustc):
    """Our panic errors, shown at a doc attribute, replaced by rustc's for
    the same panic message, which rustc shows at the derive; None when rustc
    has no such panic."""
    theirs = [b for b in rustc.split("\n\n") if b.startswith(PANIC)]
    blocks = ours.split("\n\n")
    for i, b in enumerate(blocks):
        if not b.startswith(PANIC) or b in theirs:
            continue
        message = next((l for l in b.splitlines() if "= help: message:" in l), None)
        match = next((t for t in theirs if message and message.strip() in [l.strip() for l in t.splitlines()]), None)
        if match is None:
            return None
        theirs.remove(match)
        blocks[i] = match
    return "\n\n".join(blocks)


def tool_warnings(tool, fixture):
    args = [a for a in fixture_args(fixture) if a not in ("FILE", "-") and not a.startswith(("--message-format", "--color"))]
    p = subprocess.run([tool] + args + ["--message-format=json", fixture.name], cwd=HERE, capture_output=True, text=True)
    return [d for d in map(json.loads, p.stdout.splitlines()) if d["level"] == "warning" and d["spans"]]


def blank(text, start, end):
    """The text with bytes [start, end) replaced by spaces, lines kept."""
    data = text.encode("utf-8")
    middle = bytes(c if c == 10 else 32 for c in data[start:end])
    return (data[:start] + middle + data[end:]).decode("utf-8")


def rustc_on(lib, fixture, work, source, extra=()):
    copy = work / ("lint_" + fixture.name)
    copy.write_text(source, encoding="utf-8")
    return subprocess.run(["rustc", "--edition", "2021", "--crate-type", "lib", "--emit", "metadata", "--cap-lints",
                           "allow", "--extern", f"quillet={lib}", "-o", str(work / "lint.rmeta"), *extra,
                           *rustc_cfgs(fixture), str(copy)], capture_output=True, text=True)


def lint_problems(tool, lib, nightly, fixture, work):
    """Each warning of the tool against what rustc does with the file."""
    problems = []
    source = fixture.read_text(encoding="utf-8")
    errors = json_diagnostics(rustc_diagnostics(lib, fixture, work, ["--error-format=json"]))
    for w in tool_warnings(tool, fixture):
        sp, msg = w["spans"][0], w["message"]
        where = f"{fixture.name}:{sp['line_start']}: {msg}"
        if "gets no `Display` impl" in msg:
            name = msg.split("`")[1]
            check = source + f"\nfn _lint_check() {{ fn shown<T: ::core::fmt::Display>() {{}} shown::<{name}>(); }}\n"
            err = rustc_on(lib, fixture, work, check).stderr
            if "E0277" not in err or f"`{name}`" not in err:
                problems.append(f"{where}: but rustc finds `Display` for it")
        elif "does nothing" in msg or "only the first" in msg:
            if not nightly:
                continue
            args = ["-Zunpretty=expanded"]
            env = dict(os.environ)
            before = subprocess.run(["rustc", "+nightly", "--edition", "2021", "--crate-type", "lib", *args, *rustc_cfgs(fixture),
                                     "--extern", f"quillet={nightly}", fixture.name], cwd=HERE, capture_output=True, text=True, env=env)
            copy = work / ("lint_" + fixture.name)
            copy.write_text(blank(source, sp["byte_start"], sp["byte_end"]), encoding="utf-8")
            after = subprocess.run(["rustc", "+nightly", "--edition", "2021", "--crate-type", "lib", *args, *rustc_cfgs(fixture),
                                    "--extern", f"quillet={nightly}", str(copy)], capture_output=True, text=True, env=env)
            if derive_blocks(before.stdout) != derive_blocks(after.stdout):
                problems.append(f"{where}: but removing it changes rustc's expansion")
        elif "names no field" in msg:
            bound = next(re.search(r"as `(\w+)`", c["message"]).group(1) for c in w["children"] if "passes it on" in c["message"])
            if not any(e["message"] == f"cannot find value `{bound}` in this scope" and
                       e["spans"] and e["spans"][0]["line_start"] == sp["line_start"] for e in errors):
                problems.append(f"{where}: but rustc does not reject `{bound}` there")
        elif "is read as the placeholder `{r}`" in msg:
            if not any(e["level"] == "error" and e["spans"] and e["spans"][0]["line_start"] == sp["line_start"]
                       for e in errors):
                problems.append(f"{where}: but rustc gives no error there")
        elif "with this same `Display` impl" in msg:
            # Shown once, the value must overflow the stack; the fixtures
            # name unit structs and unit variants, which are their values.
            value = re.search(r"in the message of `([\w:]+)`", msg).group(1)
            copy = work / ("recursion_" + fixture.name)
            copy.write_text(source + f"\nfn main() {{ let _ = ::std::format!(\"{{}}\", {value}); }}\n", encoding="utf-8")
            binary = work / "recursion"
            built = subprocess.run(["rustc", "--edition", "2021", "--cap-lints", "allow", "--extern", f"quillet={lib}",
                                    "-o", str(binary), *rustc_cfgs(fixture), str(copy)], capture_output=True, text=True)
            ran = subprocess.run([str(binary)], capture_output=True, text=True) if built.returncode == 0 else None
            if ran is None or "overflowed its stack" not in ran.stderr:
                problems.append(f"{where}: but displaying `{value}` does not overflow the stack")
        else:
            problems.append(f"{where}: no check of this warning against rustc")
    return problems


# What the tool runs under (wine, for a Windows build), from --wrapper.
WRAPPER = []


def main():
    argv = sys.argv[1:]
    while argv[:1] == ["--wrapper"]:  # one word of the command each
        WRAPPER.append(argv[1])
        argv = argv[2:]
    tool = str(pathlib.Path(argv[0]).resolve())
    bless = os.environ.get("QUILLET_BLESS") == "1"
    if WRAPPER:
        return golden_only(tool, bless)
    work = scratch_dir()
    work.mkdir(parents=True, exist_ok=True)
    lib = None
    nightly = nightly_proc_macro(work)
    if not nightly:
        print("note: no nightly toolchain: generated code is not compared with rustc's expansion")
    passed = failed = skipped = 0
    for fixture in sorted(HERE.glob("*.rs")):
        formatted = not {"--no-format", "--check"} & set(fixture_args(fixture))
        if formatted and not shutil.which("rustfmt"):
            skipped += 1
            print(f"skip {fixture.name} (its output is formatted, and rustfmt is not on PATH)")
            continue
        status, err, actual = run_tool(tool, fixture)
        golden = fixture.with_suffix(".out")
        problems = []
        if bless:
            golden.write_text(actual, encoding="utf-8")
        elif not golden.exists() or golden.read_text(encoding="utf-8") != actual:
            problems.append("output differs from " + golden.name + ":\n" + actual)
        if "--message-format=json" in fixture_args(fixture):
            lib = lib or proc_macro_path()
            expected = json_diagnostics(rustc_diagnostics(lib, fixture, work, ["--error-format=json"]))
            ours = [d for d in json_diagnostics(actual.split("--- stderr")[0]) if d["level"] != "warning"]
            if expected != ours:
                problems.append("JSON differs from rustc's:\n--- rustc\n" +
                                "\n".join(json.dumps(d, sort_keys=True) for d in expected) + "\n--- ours\n" +
                                "\n".join(json.dumps(d, sort_keys=True) for d in ours))
        elif "--message-format=short" in fixture_args(fixture):
            lib = lib or proc_macro_path()
            expected = rustc_diagnostics(lib, fixture, work, ["--error-format=short"])
            expected = "".join(l for l in expected.splitlines(keepends=True) if not SUMMARY.search(l))
            err = "".join(l for l in err.splitlines(keepends=True) if not re.search(r"(^|: )warning: ", l))
            if expected != err:
                problems.append("short diagnostics differ from rustc's:\n--- rustc\n" + expected + "--- ours\n" + err)
        elif "// not-rustc" not in fixture.read_text(encoding="utf-8", errors="replace"):
            if nightly and "-" not in fixture_args(fixture):
                problem = expansion_problem(tool, nightly, fixture)
                if problem:
                    problems.append(problem)
            lib = lib or proc_macro_path()
            expected = rustc_diagnostics(lib, fixture, work)
            ours = split_lints(err)
            if ours != err:
                problems += lint_problems(tool, lib, nightly, fixture, work)
            if PANIC in ours:
                ours = panics_as_rustc(ours, expected)
            if ours is None:
                problems.append("a panic shown at an attribute is not rustc's:\n--- rustc\n" + expected + "--- ours\n" + err)
            elif expected != ours:
                problems.append("diagnostics differ from rustc's:\n--- rustc\n" + expected + "--- ours\n" + ours)
        if problems:
            failed += 1
            print(f"FAIL {fixture.name}")
            for p in problems:
                print("  " + p.replace("\n", "\n  "))
        else:
            passed += 1
            print(f"ok   {fixture.name}")
    for crate in sorted(p for p in (HERE / "crates").iterdir() if p.is_dir()):
        actual, ours, cargo = run_crate(tool, crate, work)
        golden = crate.with_suffix(".out")
        problems = []
        if bless:
            golden.write_text(actual, encoding="utf-8")
        elif not golden.exists() or golden.read_text(encoding="utf-8") != actual:
            problems.append("output differs from crates/" + golden.name + ":\n" + actual)
        if ours != cargo:
            problems.append("diagnostics differ from cargo build's:\n--- cargo\n" + "\n\n".join(cargo) +
                            "\n--- ours\n" + "\n\n".join(ours))
        problem = members_problem(tool, crate)
        if problem:
            problems.append(problem)
        name = "crates/" + crate.name
        if problems:
            failed += 1
            print(f"FAIL {name}")
            for p in problems:
                print("  " + p.replace("\n", "\n  "))
        else:
            passed += 1
            print(f"ok   {name}")
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


# A path of a source file as a Windows build writes it, as rustc does there
# (`src\lib.rs`): the golden files hold the Unix spelling.
WINDOWS_PATH = re.compile(r"\\(?=[\w./\\-]*\.rs\b)")
# Fixtures whose output depends on the host's cfg (unix, windows, …): the
# tool, like cargo, takes the host's, so their golden files are Linux's.
HOST_CFG = re.compile(r"\b(unix|windows|target_os|target_family)\b")


def unix_only(crate):
    """A tree with symbolic links, or that names /proc or /dev: what it
    shows is Unix's (and so are the words of its I/O errors)."""
    for path in crate.rglob("*"):
        if path.is_symlink():
            return True
        if path.is_file() and re.search(rb"/(proc|dev)/", path.read_bytes()):
            return True
    return False


def golden_only(tool, bless):
    """Each fixture's output against its .out file, and nothing else: the
    comparisons with rustc and cargo run on the host's own build."""
    if bless:
        sys.exit("QUILLET_BLESS rewrites the .out files from the host's build, not through --wrapper")
    passed = failed = skipped = 0
    cases = [(f, f.with_suffix(".out")) for f in sorted(HERE.glob("*.rs"))]
    cases += [(c, c.with_suffix(".out")) for c in sorted(p for p in (HERE / "crates").iterdir() if p.is_dir())]
    for case, golden in cases:
        if case.is_dir() and unix_only(case):
            skipped += 1
            print(f"skip crates/{case.name} (symbolic links or Unix's special files, and its errors in Unix's words)")
            continue
        if case.is_dir():
            actual = run_crate_output(tool, case)[0]
            name = "crates/" + case.name
        else:
            text = case.read_text(encoding="utf-8", errors="replace")
            if "rustfmt" in text:
                skipped += 1
                print(f"skip {case.name} (its layout is rustfmt's, and the host's rustfmt is not the tool's)")
                continue
            if HOST_CFG.search(text):
                skipped += 1
                print(f"skip {case.name} (its output depends on the host's cfg)")
                continue
            actual = run_tool(tool, case)[2]
            name = case.name
        actual = WINDOWS_PATH.sub("/", actual)
        if golden.read_text(encoding="utf-8") == actual:
            passed += 1
            print(f"ok   {name}")
        else:
            failed += 1
            print(f"FAIL {name}\n  output differs from {golden.name}:\n  " + actual.replace("\n", "\n  "))
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
