//! Compiles the C++ core into a static library, with no crate. How the
//! compiler is found and driven (CXX, CXXFLAGS, AR, wrappers, MSVC) lives in
//! `native/cxx.rs`; this file says what the core needs. The sources come from
//! `core/sources.txt`, the list CMake reads too.

#[path = "native/cxx.rs"]
mod cxx;

use std::env;
use std::path::PathBuf;
use std::process::exit;

// What the core's code decides, one place each. `cxx::build` compiles the
// sources as one unity unit: the core includes only C headers, so one
// compiler process is cheapest, and it never needs more than the one job
// slot cargo gives every build script.
/// The core uses no exceptions and no RTTI.
const LANG: cxx::LangFlags = cxx::LangFlags {
    gnu: &["-std=c++20", "-fvisibility=hidden", "-fvisibility-inlines-hidden", "-fno-exceptions", "-fno-rtti"],
    msvc: &["/std:c++20", "/GR-"],
};
// The core uses no C++ library, so nothing but libc is linked (no guess
// between libstdc++ and libc++): `cxx::build` links no C++ runtime.
/// -O0: a clean build pays the C++ compile once, and a derive's extra
/// microseconds are paid per item, a few tenths of a millisecond for a crate
/// of tens of derives. Measured with g++ 12 (bench/levels: instructions of
/// the compiler's processes for the one unit, compile CPU in turn;
/// instructions per derive and the core's time for a typical struct / a
/// three-variant enum):
///   -Og     3 313 M, CPU 1;     24.5 k / 45.8 k, 1.5 / 2.7 µs
///   mixed   2 841 M (0.86);     42.9 k / 84.4 k, 2.9–3.0 / 5.7–5.8 µs
///     (wire and builder at -Og, the rest at -O0: two compiler processes)
///   -O0     2 585 M (0.78), CPU 0.67; 69.2 k / 126.8 k, 4.5–4.6 / 8.4 µs
/// clang 14: -Og (its -O1) 6 417 M, -O0 1 123 M. A derive may take 20 µs in
/// the core, and the incremental check of 3000 items stays within 1.19
/// times the same crate with the expansion pasted in (bench/results.md).
/// -O1 compiles 1.5 times as long as -Og. The small accessors are forced
/// inline (base/compiler.h): at -O0 that takes 0.95 of the compile and 0.79
/// of the instructions per derive; forcing anything larger costs compile
/// (the parser's cursor: 1.14 times).
const OPT_LEVEL: &str = "0";

fn main() {
    let manifest = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let core = manifest.join("core");
    // Cargo walks a directory named here, new files and all.
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=native");
    println!("cargo:rerun-if-changed=core");

    let sources = match cxx::source_list(&core.join("sources.txt"), &core) {
        Ok(sources) => sources,
        Err(message) => fail(&message),
    };
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let library = cxx::Library {
        name: "quillet_core",
        sources: &sources,
        include_dirs: std::slice::from_ref(&core),
        lang: LANG,
        opt_level: OPT_LEVEL,
        out_dir: &out_dir,
    };
    if let Err(message) = cxx::build(&library, &cxx::process_env) {
        fail(&message);
    }
}

fn fail(message: &str) -> ! {
    eprintln!("error: quillet: {}", message);
    exit(1)
}
