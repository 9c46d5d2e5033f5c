#!/usr/bin/env python3
"""The derive inside rust-analyzer's proc-macro server, the one the toolchain
ships (`$(rustc --print sysroot)/libexec/rust-analyzer-proc-macro-srv`).
That server implements the `proc_macro` API on its own, so the bridge's
ways of handing tokens back (input tokens by id, groups by reference) meet a
second implementation here.

    run.py [WORK_DIR]

Without the server it prints one `skip` line and succeeds.

The server speaks JSON, one request and one reply per line, in the flat
tree form of the protocol version that `ApiVersionCheck` returns. Every case
runs twice: with spans as plain token ids, and with rust-analyzer's own spans
(ranges and syntax contexts in a table beside the tree, the mode
rust-analyzer itself asks for), where a span located at one token and
resolved at another is visible. For every item of expand.rs and fail.rs, the
input handed to the server is exactly what rustc hands the derive: the items
also derive `token_dump::Dump`, which prints those tokens (tests/token-dump).
Then:

- expand.rs: the server's expansion of each item equals rustc's own
  (`rustc +nightly -Zunpretty=expanded`, token by token; skipped with a note
  without a nightly toolchain), the impl names the type by the input's own
  identifier and span, and a group of the output that carries an input
  group's span holds that group's tokens;
- fail.rs: each item's `// ra:` line says whether the server must answer
  with the derive's `::core::compile_error! { "…" }`, its tokens at the
  first and last token trees of what it covers, resolved at the call site,
  or with its panic reply and message;
- one item made here, with 10 000 nested parentheses around its field's type,
  expands as the shallow `Deep` of expand.rs does;
- the server still answers after every case that fails or goes deep, and
  exits cleanly at the end.
"""
import importlib.util
import json
import os
import pathlib
import re
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
# The token helpers of the tool's golden test: rustc's expansion cut into the
# derive's blocks, and our `write!` as rustc's printer shows it.
_spec = importlib.util.spec_from_file_location("expand_golden", ROOT / "tests/expand/run.py")
golden = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(golden)

DEPTH = 10_000
# Span ids of the expansion's globals, apart from the input's own.
DEF_SITE, CALL_SITE, MIXED_SITE = 1_000_000, 1_000_001, 1_000_002
# With rust-analyzer's own spans, each a (file, AST node, start, end,
# context) row of a table, as (start, end, context): input token N covers
# 10N to 10N + 5 in context 0, and the globals are empty ranges in contexts
# of their own.
RA_GLOBALS = {DEF_SITE: (0, 0, 3), CALL_SITE: (0, 0, 1), MIXED_SITE: (0, 0, 2)}
CALL_CONTEXT = RA_GLOBALS[CALL_SITE][2]
# The protocol's versions that changed the flat tree.
ENCODE_CLOSE_SPAN, EXTENDED_LEAF_DATA = 2, 5
DELIMS = {"~": 0, "(": 1, "{": 2, "[": 3}
CLOSERS = {0: ("", ""), 1: ("(", ")"), 2: ("{", "}"), 3: ("[", "]")}


class Failure(Exception):
    pass


# --- the tokens rustc hands the derive ----------------------------------------

def unescape(text):
    return re.sub(r"\\(\\|n|r|t|x[0-9a-f]{2})",
                  lambda m: {"\\": "\\", "n": "\n", "r": "\r", "t": "\t"}.get(m.group(1)) or chr(int(m.group(1)[1:], 16)),
                  text)


def parse_dump(block):
    """One dump of tests/token-dump as a list of trees: ("I", text, raw),
    ("P", ch, joint), ("L", text) and ("G", delim, children)."""
    roots, stack = [], []
    for line in block.splitlines():
        depth, kind, rest = line.split(" ", 2)
        rest = rest.rsplit(" ", 1)[0]
        del stack[int(depth):]
        siblings = stack[-1][2] if stack else roots
        if kind == "I":
            raw = rest.startswith("r#")
            tree = ("I", rest[2:] if raw else rest, raw)
        elif kind == "P":
            tree = ("P", rest[0], rest[2] == "J")
        elif kind == "L":
            tree = ("L", unescape(rest))
        else:
            tree = ("G", rest[0], [])
            stack.append(tree)
        siblings.append(tree)
    return roots


def item_name(trees):
    for a, b in zip(trees, trees[1:]):
        if a[0] == "I" and a[1] in ("struct", "enum", "union") and b[0] == "I":
            return b[1]
    raise Failure("no item in a dump")


def rustc_inputs(lib, dump_lib, fixture, work):
    p = subprocess.run(["rustc", "--edition", "2021", "--crate-type", "lib", "--emit", "metadata", "-o",
                        str(work / (fixture.stem + ".rmeta")), "--extern", f"quillet={lib}",
                        "--extern", f"token_dump={dump_lib}", str(fixture)], capture_output=True, text=True)
    blocks = re.findall(r"TOKEN-DUMP-BEGIN\n(.*?)TOKEN-DUMP-END\n", p.stderr, re.S)
    if not blocks:
        sys.exit(f"rustc printed no token dump for {fixture.name}:\n{p.stderr}")
    return {item_name(t): t for t in map(parse_dump, blocks)}


# --- the flat tree --------------------------------------------------------------

def literal_parts(text):
    """A literal's kind, symbol and suffix as the flat tree carries them."""
    m = re.fullmatch(r'(b|c)?(r?)(#*)"(.*)"\3(\w*)', text, re.S)
    if m and (m.group(2) or not m.group(3)):
        base = {None: 5, "b": 7, "c": 9}[m.group(1)] + (1 if m.group(2) else 0)
        return base + (len(m.group(3)) << 8), m.group(4), m.group(5)
    m = re.fullmatch(r"(b)?'(.*)'(\w*)", text, re.S)
    if m:
        return (1 if m.group(1) else 2), m.group(2), m.group(3)
    m = re.fullmatch(r"(0x[0-9a-fA-F_]+|0o[0-7_]+|0b[01_]+|[0-9][0-9_]*)(\w*)", text)
    if m and not re.fullmatch(r"[eE].*", m.group(2)):
        return 3, m.group(1), m.group(2)
    m = re.fullmatch(r"([0-9][0-9_]*(?:\.[0-9_]*)?(?:[eE][+-]?[0-9_]+)?)(\w*)", text)
    if m:
        return 4, m.group(1), m.group(2)
    raise Failure(f"unknown literal {text!r}")


def literal_text(kind, symbol, suffix):
    base, hashes = kind & 0xFF, "#" * (kind >> 8)
    if base in (5, 6, 7, 8, 9, 10):
        prefix = {5: "", 6: "r", 7: "b", 8: "br", 9: "c", 10: "cr"}[base]
        return f'{prefix}{hashes}"{symbol}"{hashes}{suffix}'
    if base in (1, 2):
        return ("b" if base == 1 else "") + f"'{symbol}'{suffix}"
    return symbol + suffix


class Encoder:
    """Trees into the flat tree, breadth first as rust-analyzer writes it;
    each token gets the next span id, and a group two (open, close)."""

    def __init__(self, version):
        self.version = version
        self.subtree, self.literal, self.punct, self.ident, self.token_tree, self.text = [], [], [], [], [], []
        self.interned, self.next_id = {}, 0
        self.groups = {}  # open span id -> the group's trees with their ids

    def span(self):
        self.next_id += 1
        return self.next_id - 1

    def intern(self, text):
        if text not in self.interned:
            self.interned[text] = len(self.text)
            self.text.append(text)
        return self.interned[text]

    def encode(self, trees):
        work = [(self.enqueue(0, trees), trees)]
        while work:
            index, children = work.pop(0)
            first = len(self.token_tree)
            self.subtree[index][-2:] = [first, first + len(children)]
            for tree in children:
                if tree[0] == "G":
                    child = self.enqueue(DELIMS[tree[1]], tree[2])
                    work.append((child, tree[2]))
                    self.token_tree.append(child << 2)
                elif tree[0] == "L":
                    kind, symbol, suffix = literal_parts(tree[1])
                    self.token_tree.append(len(self.literal) << 2 | 1)
                    if self.version >= EXTENDED_LEAF_DATA:
                        self.literal.append([self.span(), self.intern(symbol), kind,
                                             self.intern(suffix) if suffix else 0xFFFF_FFFF])
                    else:
                        self.literal.append([self.span(), self.intern(tree[1])])
                elif tree[0] == "P":
                    self.token_tree.append(len(self.punct) << 2 | 2)
                    self.punct.append([self.span(), ord(tree[1]), int(tree[2])])
                else:
                    self.token_tree.append(len(self.ident) << 2 | 3)
                    if self.version >= EXTENDED_LEAF_DATA:
                        self.ident.append([self.span(), self.intern(tree[1]), int(tree[2])])
                    else:
                        self.ident.append([self.span(), self.intern(("r#" if tree[2] else "") + tree[1])])
        return self.flat()

    def enqueue(self, kind, children):
        index = len(self.subtree)
        spans = [self.span(), self.span()] if self.version >= ENCODE_CLOSE_SPAN else [self.span()]
        self.subtree.append(spans + [kind, 0, 0])
        return index

    def flat(self):
        join = lambda rows: [x for row in rows for x in row]
        return {"subtree": join(self.subtree), "literal": join(self.literal), "punct": join(self.punct),
                "ident": join(self.ident), "token_tree": self.token_tree, "text": self.text}


def decode(flat, version, span=lambda id: id):
    """A flat tree into trees with spans: ("I", text, raw, span),
    ("P", ch, joint, span), ("L", text, span), ("G", kind, open, close,
    children); `span` makes a span of an id."""
    width = 5 if version >= ENCODE_CLOSE_SPAN else 4
    leaf = 4 if version >= EXTENDED_LEAF_DATA else 2
    rows = lambda name, n: [flat[name][i:i + n] for i in range(0, len(flat[name]), n)]
    subtrees, literals = rows("subtree", width), rows("literal", leaf)
    puncts, idents = rows("punct", 3), rows("ident", leaf - 1)
    text = flat["text"]
    built = [None] * len(subtrees)
    for index in reversed(range(len(subtrees))):
        row = subtrees[index]
        open_id, close_id = span(row[0]), span(row[1] if width == 5 else row[0])
        children = []
        for tag in flat["token_tree"][row[-2]:row[-1]]:
            i = tag >> 2
            if tag & 3 == 0:
                children.append(built[i])
            elif tag & 3 == 1:
                r = literals[i]
                t = literal_text(r[2], text[r[1]], "" if r[3] == 0xFFFF_FFFF else text[r[3]]) if leaf == 4 else text[r[1]]
                children.append(("L", t, span(r[0])))
            elif tag & 3 == 2:
                r = puncts[i]
                children.append(("P", chr(r[1]), r[2] == 1, span(r[0])))
            else:
                r = idents[i]
                children.append(("I", text[r[1]], leaf == 4 and r[2] == 1, span(r[0])))
        built[index] = ("G", row[-3], open_id, close_id, children)
    return built[0][4]


def token_texts(trees):
    out, stack = [], [iter(trees)]
    closers = []
    while stack:
        tree = next(stack[-1], None)
        if tree is None:
            stack.pop()
            if closers:
                close = closers.pop()
                if close:
                    out.append(close)
            continue
        if tree[0] == "G":
            open_, close = CLOSERS[tree[1]]
            if open_:
                out.append(open_)
            closers.append(close)
            stack.append(iter(tree[4]))
        elif tree[0] == "I":
            name = ("r#" if tree[2] else "") + tree[1]
            # A lifetime is a joint quote and an identifier.
            out[-1:] = [out[-1] + name] if out and out[-1] == "'" else [out[-1], name] if out else [name]
        else:
            out.append(tree[1])
    return out


def flatten(trees):
    """Every tree in pre-order."""
    out, stack = [], list(reversed(trees))
    while stack:
        t = stack.pop()
        out.append(t)
        if t[0] == "G":
            stack.extend(reversed(t[4]))
    return out


def strip_ids(trees):
    """Trees as comparable values, without the spans of the tokens."""
    return [("G", t[1], strip_ids(t[4])) if t[0] == "G" else t[:-1] for t in trees]


def input_groups(trees):
    """Every group of a decoded input by its open span id."""
    found, stack = {}, list(trees)
    while stack:
        t = stack.pop()
        if t[0] == "G":
            found[t[2]] = t
            stack.extend(t[4])
    return found


# --- the server -----------------------------------------------------------------

class Server:
    def __init__(self, path):
        env = dict(os.environ, RUST_ANALYZER_INTERNALS_DO_NOT_USE="this is unstable")
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)

    def ask(self, request):
        if self.process.poll() is not None:
            raise Failure(f"the server has exited (status {self.process.returncode})")
        self.process.stdin.write(json.dumps(request) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise Failure(f"the server closed its output (status {self.process.wait()})")
        return json.loads(line)

    def close(self):
        self.process.stdin.close()
        return self.process.wait()


def deepen(trees, depth):
    """The item with its first parenthesised group's innermost group nested
    `depth` deep: only the groups on that path are rebuilt."""
    path, level = [], trees
    while True:
        index = next((i for i, t in enumerate(level) if t[0] == "G" and (path or t[1] == "(")), None)
        if index is None:
            break
        path.append((level, index))
        level = level[index][2]
    for _ in range(depth):
        level = [("G", "(", level)]
    for siblings, index in reversed(path):
        group = siblings[index]
        level = siblings[:index] + [(group[0], group[1], level)] + siblings[index + 1:]
    return level


def main():
    sysroot = subprocess.run(["rustc", "--print", "sysroot"], capture_output=True, text=True).stdout.strip()
    server_path = pathlib.Path(sysroot) / "libexec" / "rust-analyzer-proc-macro-srv"
    if not server_path.is_file():
        print(f"skip: no rust-analyzer proc-macro server at {server_path} (rustup component add rust-analyzer)")
        return 0
    work = pathlib.Path(sys.argv[1]) / "quillet-ra" if len(sys.argv) > 1 else ROOT / "target" / "quillet-ra"
    work.mkdir(parents=True, exist_ok=True)
    lib = golden.proc_macro_path()
    dump_lib = work / "libtoken_dump.so"
    subprocess.run(["rustc", "--edition", "2021", "--crate-type", "proc-macro", "--crate-name", "token_dump",
                    "--extern", "proc_macro", "-o", str(dump_lib), str(ROOT / "tests/token-dump/src/lib.rs")],
                   check=True)
    good = rustc_inputs(lib, dump_lib, HERE / "expand.rs", work)
    bad = rustc_inputs(lib, dump_lib, HERE / "fail.rs", work)
    expected_fail = {name: (kind, message) for message, (kind, name) in
                     ((m.group(2), (m.group(1), m.group(3))) for m in re.finditer(
                         r"// ra: (error|panic) (.*)\n(?:.*\n)*?.*?\b(?:struct|enum|union) (\w+)",
                         (HERE / "fail.rs").read_text()))}

    # rustc's own expansion of expand.rs, by the type each block implements.
    nightly = golden.nightly_proc_macro(golden.scratch_dir())
    rustc_blocks = None
    if nightly:
        (work / "nightly").mkdir(exist_ok=True)
        subprocess.run(["rustc", "+nightly", "--edition", "2021", "--crate-type", "proc-macro", "--crate-name",
                        "token_dump", "--extern", "proc_macro", "-o", str(work / "nightly/libtoken_dump.so"),
                        str(ROOT / "tests/token-dump/src/lib.rs")], check=True)
        real = subprocess.run(["rustc", "+nightly", "--edition", "2021", "--crate-type", "lib", "-Zunpretty=expanded",
                               "--extern", f"quillet={nightly}", "--extern", f"token_dump={work / 'nightly/libtoken_dump.so'}",
                               str(HERE / "expand.rs")], capture_output=True, text=True)
        if real.returncode != 0:
            sys.exit("rustc +nightly -Zunpretty=expanded failed on expand.rs:\n" + real.stderr)
        rustc_blocks = {golden.impl_name(b): golden.printing_normalised(b) for b in golden.derive_blocks(real.stdout)}
    else:
        print("note: no nightly toolchain: the server's expansions are not compared with rustc's")

    server = Server(str(server_path))
    passed = failed = 0

    def case(name, check):
        nonlocal passed, failed
        try:
            detail = check()
            passed += 1
            print(f"ok   {name}{' (' + detail + ')' if detail else ''}")
        except Failure as e:
            failed += 1
            print(f"FAIL {name}\n  " + str(e).replace("\n", "\n  "))

    def still_answers():
        reply = server.ask({"ApiVersionCheck": {}})
        if "ApiVersionCheck" not in reply:
            raise Failure(f"the server gave {reply} to a version check after the case")

    version = server.ask({"ApiVersionCheck": {}})["ApiVersionCheck"]
    if version < ENCODE_CLOSE_SPAN:
        sys.exit(f"the server speaks protocol version {version}; this driver writes versions 2 and up")
    print(f"server {server_path}, protocol version {version}")
    def run_cases(mode):
        ra = mode == "RustAnalyzer"

        def expand(trees):
            """The input's trees and the server's reply, its tree decoded."""
            encoder = Encoder(version)
            body = encoder.encode(trees)
            request = {"lib": lib, "env": [], "current_dir": str(ROOT), "macro_body": body, "macro_name": "Display",
                       "attributes": None}
            if ra:
                count = encoder.next_id
                rows = [(0, 0, 10 * i, 10 * i + 5, 0) for i in range(count)]
                rows += [(0, 0) + RA_GLOBALS[g] for g in (DEF_SITE, CALL_SITE, MIXED_SITE)]
                request["span_data_table"] = [x for row in rows for x in row]
                request["has_global_spans"] = {"def_site": count, "call_site": count + 1, "mixed_site": count + 2}
                inputs = decode(body, version, lambda i: rows[i][2:])
            else:
                request["has_global_spans"] = {"def_site": DEF_SITE, "call_site": CALL_SITE, "mixed_site": MIXED_SITE}
                inputs = decode(body, version)
            reply = server.ask({"ExpandMacro": request})
            reply = reply.get("ExpandMacroExtended" if ra else "ExpandMacro")
            if reply is None:
                raise Failure(f"the server replied {reply}")
            if "Ok" in reply:
                if ra:
                    table = reply["Ok"]["span_data_table"]
                    span = lambda i: tuple(table[5 * i + 2:5 * i + 5])
                    return inputs, {"Ok": decode(reply["Ok"]["tree"], version, span)}
                return inputs, {"Ok": decode(reply["Ok"], version)}
            return inputs, reply

        def expansion(trees):
            inputs, reply = expand(trees)
            if "Ok" not in reply:
                raise Failure(f"the server answered with a panic: {reply.get('Err')}")
            return inputs, reply["Ok"]

        def check_good(name, trees, expected_name=None):
            inputs, output = expansion(trees)
            texts = token_texts(output)
            if "compile_error" in texts:
                raise Failure("the expansion is an error: " + " ".join(texts))
            # Groups handed back by reference hold their input tokens.
            groups, copied = input_groups(inputs), 0
            for group in input_groups(output).values():
                if group[2] in groups:
                    copied += 1
                    if strip_ids(group[4]) != strip_ids(groups[group[2]][4]) or group[1] != groups[group[2]][1]:
                        raise Failure(f"a group at input span {group[2]} does not hold the input's tokens:\n"
                                      f"  {' '.join(token_texts([group]))}")
            # The impl names the type by the input's own identifier.
            name_ids = [tree[-1] for tree in inputs if tree[0] == "I" and tree[1] == (expected_name or name)]
            impl_for = [b for a, b in zip(flatten(output), flatten(output)[1:]) if a[:2] == ("I", "for")]
            if not impl_for or impl_for[0][1] != (expected_name or name) or impl_for[0][-1] not in name_ids:
                raise Failure(f"the impl is not for the input's {expected_name or name} at span {name_ids}: {impl_for[:1]}")
            if rustc_blocks is None:
                return f"{len(texts)} tokens, {copied} input groups"
            want = rustc_blocks.get(expected_name or name)
            blocks = golden.derive_blocks(" ".join(texts))
            ours = golden.printing_normalised(golden.as_rustc_prints(blocks[0])) if len(blocks) == 1 else texts
            if want != ours:
                raise Failure(f"differs from rustc's expansion:\n--- rustc\n{' '.join(want or ['(none)'])}"
                              f"\n--- server\n{' '.join(ours)}")
            return f"{len(texts)} tokens as rustc's, {copied} input groups"

        for name, trees in good.items():
            case(f"{mode}: expand {name}", lambda: check_good(name, trees))

        def check_deep():
            try:
                return check_good(f"Deep at {DEPTH}", deepen(good["Deep"], DEPTH), "Deep")
            finally:
                still_answers()
        case(f"{mode}: expand Deep nested {DEPTH} parentheses deep; the server answers after", check_deep)

        def check_bad(name, trees):
            kind, message = expected_fail[name]
            message, _, over = message.partition(" | over ")
            try:
                inputs, reply = expand(trees)
                if kind == "panic":
                    if reply != {"Err": message}:
                        raise Failure(f"want the panic reply {message!r}, got {str(reply)[:300]}")
                    return "panic reply"
                if "Ok" not in reply:
                    raise Failure(f"want compile_error!, got {reply}")
                output = reply["Ok"]
                texts = token_texts(output)
                want = [":", ":", "core", ":", ":", "compile_error", "!", "{", json.dumps(message), "}"]
                if texts != want:
                    raise Failure(f"want {' '.join(want)}\n  got  {' '.join(texts)}")
                # The head at the first token it covers, the braces and the
                # message at the last tree, all resolved at the call site.
                head = {tree[-1] for tree in output[:7]}
                tail = {output[7][2], output[7][3], output[7][4][0][-1]}
                if len(head) != 1 or len(tail) != 1:
                    raise Failure(f"the error's head has the spans {head}, its braces and message {tail}")
                head, tail = head.pop(), tail.pop()
                covered = inputs
                if over:
                    # The variant: its name up to the comma after it.
                    body = next(t for t in inputs if t[0] == "G" and t[1] == 2)[4]
                    start = next(i for i, t in enumerate(body) if t[:2] == ("I", over))
                    end = next((i for i in range(start, len(body)) if body[i][:2] == ("P", ",")), len(body))
                    covered = body[start:end]
                first = covered[0][-1]
                last = (covered[-1][2], covered[-1][3]) if covered[-1][0] == "G" else (covered[-1][-1],) * 2
                if not ra:
                    # With token ids, a span located at one token and resolved
                    # at another is the call site's id.
                    places = {first: "the first token", last[0]: "the last tree", CALL_SITE: "the call site"}
                    if head not in places or tail not in places:
                        raise Failure(f"the error's spans are {head} and {tail}; the item spans {first} to {last}")
                    return f"at {places[head]}, {places[tail]}"
                if head != first[:2] + (CALL_CONTEXT,):
                    raise Failure(f"the error's head is at {head}, not at the first token {first} in the call site's context")
                ranges = {last[0][:2]: "the last tree's open delimiter",
                          last[1][:2]: "the last tree's close delimiter", (last[0][0], last[1][1]): "the whole last tree"}
                if tail[:2] not in ranges or tail[2] != CALL_CONTEXT:
                    raise Failure(f"the error's braces are at {tail}, not at the last tree {last} in the call site's context")
                return f"from the first token to {ranges[tail[:2]]}, resolved at the call site"
            finally:
                still_answers()

        for name, trees in bad.items():
            case(f"{mode}: fail {name}: {expected_fail[name][0]}; the server answers after", lambda: check_bad(name, trees))

    def listing():
        reply = server.ask({"ListMacros": {"dylib_path": lib}})
        if reply != {"ListMacros": {"Ok": [["Display", "CustomDerive"]]}}:
            raise Failure(f"ListMacros gave {reply}")
    case("ListMacros: the derive Display", listing)

    for mode in ("Id", "RustAnalyzer"):
        reply = server.ask({"SetConfig": {"span_mode": mode}})
        if reply != {"SetConfig": {"span_mode": mode}}:
            raise Failure(f"the server refused the span mode {mode}: {reply}")
        run_cases(mode)

    status = server.close()
    if status != 0:
        failed += 1
        print(f"FAIL the server exited with status {status}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
