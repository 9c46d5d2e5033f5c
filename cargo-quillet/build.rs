//! Compiles the tool's C++ (the lexer, the derive finder, the diagnostics,
//! the cargo front end and the core) into a static library, with no crate
//! and the same compiler conventions as the derive's build.rs: both drive
//! the compiler through `native/cxx.rs`. The lists of sources are the ones
//! CMake reads, `cli/sources.txt` and `core/sources.txt`.

#[path = "../native/cxx.rs"]
mod cxx;
#[path = "../native/jobs.rs"]
mod jobs;

use std::env;
use std::path::{Path, PathBuf};
use std::process::exit;

/// Unity units compiled side by side when cargo gives the job slots; more
/// would parse the standard headers once more each for little gain.
const MAX_UNITS: usize = 3;
/// The tool uses exceptions and the whole standard library; it is a program,
/// so nothing about visibility matters.
const LANG: cxx::LangFlags = cxx::LangFlags { gnu: &["-std=c++20"], msvc: &["/std:c++20", "/EHsc"] };
/// Measured: -O1 compiles the tool a quarter faster than -O2, and checks a
/// 4 MB file of 40 000 derives in the same 0.45 s.
const OPT_LEVEL: &str = "1";

fn main() {
    let manifest = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    // The repository root: the package reaches the sources by this path, so
    // it builds from a checkout (`cargo install --path`).
    let root = manifest.parent().map(Path::to_path_buf).unwrap_or_default();
    if !root.join("cli/sources.txt").is_file() {
        fail(&format!(
            "the C++ sources are not beside this package (looked for cli/sources.txt in {}); \
             install cargo-quillet from a checkout of quillet: cargo install --path <checkout>/cargo-quillet",
            root.display()
        ));
    }
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed={}", root.join("native").display());
    for dir in ["lexer", "cli", "core"] {
        cxx::rerun_if_any_changed(&root.join(dir));
    }

    let list = |file: &str, base: &Path| cxx::source_list(&root.join(file), base).unwrap_or_else(|e| fail(&e));
    let mut sources = list("cli/sources.txt", &root);
    sources.extend(list("core/sources.txt", &root.join("core")));
    let library = cxx::Library {
        name: "quillet_tool",
        sources,
        max_units: MAX_UNITS,
        include_dirs: vec![root.clone(), root.join("core"), root.join("cli")],
        lang: LANG,
        opt_level: OPT_LEVEL,
        link_cxx_runtime: true,
        out_dir: PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR")),
        run_jobs: Some(jobs::run_jobs),
    };
    if let Err(message) = cxx::build(&library, &cxx::process_env) {
        fail(&message);
    }
}



fn fail(message: &str) -> ! {
    eprintln!("error: cargo-quillet: {}", message);
    exit(1)
}
