//! Compiles the core, as quillet's build.rs does (the same library, on
//! purpose written the same way), with echo.cpp: an entry that hands the
//! decoded input straight back to the encoder.

#[path = "../../native/cxx.rs"]
mod cxx;

use std::env;
use std::path::PathBuf;

const LANG: cxx::LangFlags = cxx::LangFlags {
    gnu: &["-std=c++20", "-fvisibility=hidden", "-fvisibility-inlines-hidden", "-fno-exceptions", "-fno-rtti"],
    msvc: &["/std:c++20", "/GR-"],
};

fn main() {
    let manifest = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let core = manifest.join("../../core");
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=echo.cpp");
    println!("cargo:rerun-if-changed={}", core.display());
    let mut sources = cxx::source_list(&core.join("sources.txt"), &core).unwrap_or_else(|e| panic!("{}", e));
    sources.push(manifest.join("echo.cpp"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let library = cxx::Library {
        name: "wire_bridge_core",
        sources: &sources,
        include_dirs: std::slice::from_ref(&core),
        lang: LANG,
        opt_level: "g",
        out_dir: &out_dir,
    };
    cxx::build(&library, &cxx::process_env).unwrap_or_else(|e| panic!("{}", e));
}
