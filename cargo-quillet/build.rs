//! Compiles the tool's C++ (the lexer, the derive finder, the diagnostics,
//! the cargo front end and the core) into a static library, with no crate
//! and the same compiler conventions as the derive's build.rs: both drive
//! the compiler through `native/cxx.rs`. The lists of sources are the ones
//! CMake reads, `cli/sources.txt` and `core/sources.txt`.

// cli/, lexer/, core/ and native/ are links to the repository's folders,
// which `cargo package` follows: the packed crate carries the sources and
// builds the same way as the checkout. jobs.rs is the tool's own (its build
// runs several units; the derive's, one).
#[path = "native/cxx.rs"]
mod cxx;
mod jobs;

use std::env;
use std::path::{Path, PathBuf};
use std::process::exit;

/// The tool uses exceptions and the whole standard library; it is a program,
/// so nothing about visibility matters.
const LANG: cxx::LangFlags = cxx::LangFlags { gnu: &["-std=c++20"], msvc: &["/std:c++20", "/EHsc"] };
/// The code that runs on every byte of a crate: the lexer and the line
/// index. Measured (`--check` of 29 MB of Rust): at -O1 as fast as at -O2,
/// at -Og a third slower, at -O0 six times slower. The derive finder, which
/// walks the tokens, checks as fast at -Og, where it compiles in half a
/// second less: it is cold.
const HOT: &[&str] = &["lexer/lex.cpp", "lexer/source_text.cpp"];
const HOT_OPT_LEVEL: &str = "1";
/// The rest (options, manifests, the cargo front end, cfg, the core,
/// rendering diagnostics) runs once per file, per derive or per error: -Og
/// compiles it about as fast as -O0, a third faster than -O1, and the
/// checking speed stays within 5 % of an all -O1 build.
const OPT_LEVEL: &str = "g";
/// The cold sources that see `std::filesystem` (through manifest.h, for the
/// most part): they share a unit, so that the other cold unit does not parse
/// <filesystem> and the iostreams it pulls in (0.4 s of a unit's front
/// end).
/// Any source not named here or in HOT (the core too) goes to the light unit.
const FS: &[&str] = &["cli/front/cargo_quillet.cpp", "cli/front/quillet_expand.cpp", "cli/read/cfg.cpp", "cli/find/crate.cpp", "cli/find/manifest.cpp", "cli/read/def_site.cpp"];

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    if !root.join("cli/sources.txt").is_file() {
        fail(&format!(
            "the C++ sources are not in this package (looked for cli/sources.txt in {}); \
             in a checkout, cli/, lexer/, core/ and native/ here are symbolic links to the repository's folders",
            root.display()
        ));
    }
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=jobs.rs");
    println!("cargo:rerun-if-changed={}", root.join("native").display());
    for dir in ["lexer", "cli", "core"] {
        jobs::rerun_if_any_changed(&root.join(dir));
    }

    let list = |file: &str, base: &Path| cxx::source_list(&root.join(file), base).unwrap_or_else(|e| fail(&e));
    let tool = list("cli/sources.txt", &root);
    let named = |names: &[&str], s: &Path| names.iter().any(|n| s.ends_with(n));
    let (hot, cold): (Vec<PathBuf>, Vec<PathBuf>) = tool.into_iter().partition(|s| named(HOT, s));
    let (fs_group, mut light): (Vec<PathBuf>, Vec<PathBuf>) = cold.into_iter().partition(|s| named(FS, s));
    if hot.len() != HOT.len() || fs_group.len() != FS.len() {
        fail("a source named in cargo-quillet/build.rs is not in cli/sources.txt");
    }
    light.extend(list("core/sources.txt", &root.join("core")));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    // One source per group, each `#include`ing its files: the library's
    // units are dealt these, so a unit holds whole groups (both, when cargo
    // gives a single job slot).
    let sources: Vec<PathBuf> = [("fs", &fs_group), ("light", &light)]
        .iter()
        .map(|(name, files)| group_file(&out_dir, name, files).unwrap_or_else(|e| fail(&e)))
        .collect();
    let include_dirs = [root.clone(), root.join("core"), root.join("cli")];
    let library = cxx::Library {
        name: "quillet_tool",
        sources: &sources,
        include_dirs: &include_dirs,
        lang: LANG,
        opt_level: OPT_LEVEL,
        out_dir: &out_dir,
    };
    let hot = jobs::Hot { sources: hot, opt_level: HOT_OPT_LEVEL, max_units: 1 };
    // Three units side by side in all: a fourth would parse the standard
    // headers once more for little gain.
    if let Err(message) = jobs::build(&library, 2, &hot, &cxx::process_env) {
        fail(&message);
    }
}

/// Writes `OUT_DIR/quillet_tool_<name>.cpp`, which includes `files` in order.
fn group_file(out_dir: &Path, name: &str, files: &[PathBuf]) -> Result<PathBuf, String> {
    let mut text = String::new();
    for file in files {
        text.push_str(&format!("#include \"{}\"\n", file.display().to_string().replace('\\', "/")));
    }
    let path = out_dir.join(format!("quillet_tool_{}.cpp", name));
    std::fs::write(&path, text).map_err(|e| format!("could not write {}: {}", path.display(), e))?;
    Ok(path)
}

fn fail(message: &str) -> ! {
    eprintln!("error: cargo-quillet: {}", message);
    exit(1)
}
