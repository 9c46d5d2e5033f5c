#!/usr/bin/env python3
"""The out-of-memory jump of the core (core/README.md) is defined only while

1. no automatic object between the guard and the allocation has a destructor
   to run. Compiled with exceptions enabled, such an object shows itself: the
   function that holds it needs a personality routine, to destroy the object
   when a call it makes unwinds. Every function that has one must be marked
   QUILLET_ABOVE_JUMP (base/jump.h), as the entries are: they sit above the
   jump, and a noexcept entry gets a personality of its own to terminate
   should anything throw.
2. the guard's frame reads nothing after the jump that it changed after
   `setjmp`. At -O0 every local lives in the frame, so what can be checked is
   this: only the function marked QUILLET_JUMP_GUARD calls setjmp, and on no
   path from its setjmp does it store into its frame before a call (which may
   jump back).

The marks put a function in a section of its own when QUILLET_JUMP_CHECK is
defined, which is how they are found in the assembly: no list of names.

    check.py CORE_DIR CXX [CXX...]

Each compiler first checks a core source with a planted destructor and a
planted guard that changes a local after setjmp, so that a compiler whose
output this script cannot read fails the test instead of passing it.
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77  # CTest's SKIP_RETURN_CODE
ABOVE_JUMP = ".text.quillet.above_jump"
GUARD = ".text.quillet.jump_guard"

# Appended to a real core source: the check must report exactly these two.
PLANTED = """
namespace quillet_planted {
struct Planted { ~Planted(); };
void may_allocate();
void planted_destructor() { Planted p; may_allocate(); }
QUILLET_ABOVE_JUMP void entry_with_destructor() { Planted p; may_allocate(); }
QUILLET_JUMP_GUARD bool planted_guard(std::jmp_buf& jump, void (*body)()) {
  int state = 0;
  if (setjmp(jump) != 0) return state == 1;
  state = 1;
  body();
  return true;
}
}  // namespace quillet_planted
"""
PLANTED_HOST = "base/arena.cpp"  # includes base/jump.h and <csetjmp>
PLANTED_FOUND = {
    "destructor": ["quillet_planted::planted_destructor()"],
    "clobber": ["quillet_planted::planted_guard(__jmp_buf_tag (&) [1], void (*)())"],
}

LABEL = re.compile(r"^([A-Za-z_$][\w$.@]*):")
LOCAL_LABEL = re.compile(r"^(\.L[\w$.@]*):")
SECTION = re.compile(r"^\s*\.section\s+([^\s,]+)")
FRAME_SLOT = re.compile(r"-?\d*\(%r[bs]p\)$")
NOT_A_STORE = ("cmp", "test", "lea", "push", "pop", "j", "call", "nop", "ucomi", "comi", "bt")


class Function:
    def __init__(self, name, section):
        self.name, self.section = name, section
        self.personality = False
        self.lines = []  # instructions and local labels, in order


def read_assembly(cxx, source, include):
    asm = subprocess.run(
        [cxx, "-std=c++20", "-O0", "-fexceptions", "-fasynchronous-unwind-tables", "-w",
         "-DQUILLET_JUMP_CHECK", "-I", include, "-S", "-o", "-", "-x", "c++", source],
        check=True, capture_output=True, text=True).stdout
    functions, current, section = [], None, ".text"
    for line in asm.splitlines():
        stripped = line.strip()
        m = SECTION.match(line)
        if m:
            section = m.group(1)
            continue
        if stripped in (".text", ".data", ".bss"):
            section = stripped
            continue
        m = LABEL.match(line)
        if m and not m.group(1).startswith("."):
            current = Function(m.group(1), section)
            functions.append(current)
            continue
        if current is None:
            continue
        if ".cfi_personality" in line:
            current.personality = True
        elif LOCAL_LABEL.match(line):
            current.lines.append(LOCAL_LABEL.match(line).group(1) + ":")
        elif stripped and not stripped.startswith((".", "#")):
            current.lines.append(stripped.split("#")[0].strip())
    return functions


def stores_before_a_call(f):
    """Whether some path from `f`'s setjmp stores into its frame and then calls."""
    lines = f.lines
    labels = {l[:-1]: i for i, l in enumerate(lines) if l.endswith(":")}
    starts = [i + 1 for i, l in enumerate(lines) if l.startswith("call") and "setjmp" in l]
    seen = set()
    work = [(s, False) for s in starts]
    while work:
        i, stored = work.pop()
        while i < len(lines) and (i, stored) not in seen:
            seen.add((i, stored))
            op, _, args = lines[i].replace("\t", " ").partition(" ")
            operands = [a.strip() for a in args.split(",")] if args else []
            if op.startswith("call"):
                if stored:
                    return True
            elif op.startswith("j"):
                target = operands[0] if operands else ""
                if target in labels:
                    work.append((labels[target], stored))
                if op == "jmp":
                    break
            elif op.startswith("ret"):
                break
            elif operands and not op.startswith(NOT_A_STORE) and FRAME_SLOT.match(operands[-1]):
                stored = True
            i += 1
    return False


def demangle(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                         text=True).stdout
    return out.splitlines()


def faults(functions):
    """What breaks the rule in one unit, by kind; and how many marks it has."""
    destructor = [f.name for f in functions if f.personality and f.section != ABOVE_JUMP]
    calls_setjmp = [f for f in functions if any(l.startswith("call") and "setjmp" in l for l in f.lines)]
    clobber = [f.name for f in calls_setjmp if f.section != GUARD or stores_before_a_call(f)]
    marks = sum(f.section in (ABOVE_JUMP, GUARD) for f in functions)
    return {"destructor": list(dict.fromkeys(demangle(destructor))),
            "clobber": list(dict.fromkeys(demangle(clobber)))}, marks


def check(cxx, core, sources):
    with tempfile.TemporaryDirectory() as tmp:
        planted = os.path.join(tmp, "planted.cpp")
        with open(os.path.join(core, PLANTED_HOST)) as f:
            text = f.read()
        with open(planted, "w") as f:
            f.write(text + PLANTED)
        found, _ = faults(read_assembly(cxx, planted, core))
        if found != PLANTED_FOUND:
            print(f"{cxx}: the planted faults were not found as this check reads the assembly: {found}")
            return False
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda s: (s, faults(read_assembly(cxx, os.path.join(core, s), core))), sources))
    offenders, marks = [], 0
    for source, (found, n) in results:
        marks += n
        offenders += [f"{source}: {name} (holds an object with a destructor)" for name in found["destructor"]]
        offenders += [f"{source}: {name} (calls setjmp outside the guard, or changes its frame before a call)"
                      for name in found["clobber"]]
    if offenders:
        print(f"{cxx}: these functions break the out-of-memory jump's rule (core/README.md):")
        for o in offenders:
            print("    " + o)
        return False
    if marks == 0:
        print(f"{cxx}: no function is marked above the jump: the marks of base/jump.h were lost")
        return False
    print(f"{cxx}: {len(sources)} core sources: no landing pad below the entries, one guard, no clobber")
    return True


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    core, compilers = sys.argv[1], sys.argv[2:]
    if shutil.which("c++filt") is None:
        print("c++filt not found: skipped")
        return SKIP
    with open(os.path.join(core, "sources.txt")) as f:
        sources = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    ok = [check(cxx, core, sources) for cxx in compilers]
    return 0 if all(ok) else 1


if __name__ == "__main__":
    sys.exit(main())
