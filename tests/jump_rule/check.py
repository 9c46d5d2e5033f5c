#!/usr/bin/env python3
"""The out-of-memory jump of the core (core/README.md) is defined only while
no automatic object between the entry and the allocation has a destructor to
run. Compiled with exceptions enabled, such an object shows itself: the
function that holds it needs a personality routine, to destroy the object
when a call it makes unwinds. This compiles every core source so and fails
when any function but the entries, which sit above the jump, has one.

    check.py CXX CORE_DIR

A probe with a planted destructor is compiled first, so that a compiler
whose output this script cannot read fails the test instead of passing it.
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77  # CTest's SKIP_RETURN_CODE

# The entries run outside the guarded region: their destructors (the arena,
# the scopes) run on the way out, never on a jump's path. A noexcept entry
# also gets a personality of its own, to terminate should anything throw.
ENTRIES = (
    "quillet_derive",
    "quillet_free",
    "quillet::derive_error(",
    "quillet::lib_detail::hand_over(",
)

PROBE = """
struct Planted { ~Planted(); };
void may_allocate();
void planted() { Planted p; may_allocate(); }
"""

LABEL = re.compile(r"^([A-Za-z_$][\w$.@]*):")


def functions_with_personality(cxx, source, include):
    """The (mangled) functions of `source` that need a personality routine."""
    asm = subprocess.run(
        [cxx, "-std=c++20", "-O0", "-fexceptions", "-fasynchronous-unwind-tables", "-w",
         "-I", include, "-S", "-o", "-", "-x", "c++", source],
        check=True, capture_output=True, text=True).stdout
    found, current = [], None
    for line in asm.splitlines():
        m = LABEL.match(line)
        if m and not m.group(1).startswith("."):
            current = m.group(1)
        elif ".cfi_personality" in line and current is not None:
            found.append(current)
    return found


def demangle(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                         text=True).stdout
    return out.splitlines()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    cxx, core = sys.argv[1], sys.argv[2]
    if shutil.which("c++filt") is None:
        print("c++filt not found: skipped")
        return SKIP
    with tempfile.TemporaryDirectory() as tmp:
        probe = os.path.join(tmp, "probe.cpp")
        with open(probe, "w") as f:
            f.write(PROBE)
        if demangle(functions_with_personality(cxx, probe, core)) != ["planted()"]:
            print(f"{cxx}: its assembly does not show landing pads as this check reads them")
            return 1
    with open(os.path.join(core, "sources.txt")) as f:
        sources = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = pool.map(lambda s: (s, functions_with_personality(cxx, os.path.join(core, s), core)), sources)
        offenders = []
        for source, names in results:
            for name in dict.fromkeys(demangle(names)):
                if not name.startswith(ENTRIES):
                    offenders.append(f"{source}: {name}")
    if offenders:
        print("These functions hold an object with a destructor, which the out-of-memory jump would skip")
        print("(see core/README.md: every automatic object below the entries is trivially destructible):")
        for o in offenders:
            print("    " + o)
        return 1
    print(f"{len(sources)} core sources: no landing pad below the entries")
    return 0


if __name__ == "__main__":
    sys.exit(main())
