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
/// -Og. Measured with g++ 12 (compile CPU of the one unit; the core's time
/// per typical struct): -Og 0.75 s and 2.0–2.6 µs; -O0 0.57 s but 10.7–12.4 µs,
/// over the 10 µs a derive may take; -O1 1.5 times the compile of -Og for a
/// tenth off at run time. At -O0 the time goes to calls of the headers' small
/// accessors all over the core, so hot functions or a second unit at another
/// level would not keep -O0's compile. Measured in turn against -Og alone and
/// no faster to compile: -fno-asynchronous-unwind-tables (a smaller object),
/// the IPA passes off, the forced inlines off.
const OPT_LEVEL: &str = "g";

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
