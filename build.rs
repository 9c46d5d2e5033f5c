//! Compiles the C++ core into a static library, with no crate: the
//! compiler is `CXX` (or the platform's default), `CXXFLAGS` are honoured,
//! and the sources come from `core/sources.txt`, the list CMake reads too.
//! The sources are compiled as one unity translation unit: the core includes
//! only C headers, so one compiler process is cheapest, and it never needs
//! more than the one job slot cargo gives every build script.
//! The core uses no exceptions, no RTTI and no C++ library, so nothing but
//! libc is linked: no guess between libstdc++ and libc++.

use std::env;
use std::fs;
use std::io::ErrorKind;
use std::path::{Path, PathBuf};
use std::process::{exit, Command, Output};

fn main() {
    let manifest = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let core = manifest.join("core");
    let target = env::var("TARGET").unwrap_or_default();
    let msvc = target.contains("msvc");

    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-env-changed=CXX");
    println!("cargo:rerun-if-env-changed=CXXFLAGS");
    rerun_on_core_files(&core);

    let list = fs::read_to_string(core.join("sources.txt")).unwrap_or_else(|e| fail(&format!("core/sources.txt: {}", e)));
    let sources: Vec<PathBuf> =
        list.lines().map(str::trim).filter(|l| !l.is_empty() && !l.starts_with('#')).map(|l| core.join(l)).collect();

    let cxx = env::var("CXX").ok().filter(|c| !c.trim().is_empty()).unwrap_or_else(|| if msvc { "cl.exe" } else { "c++" }.to_string());
    let user_flags: Vec<String> = env::var("CXXFLAGS").unwrap_or_default().split_whitespace().map(String::from).collect();

    let mut text = String::new();
    for source in &sources {
        text.push_str(&format!("#include \"{}\"\n", source.display().to_string().replace('\\', "/")));
    }
    let unity = out_dir.join("quillet_core.cpp");
    fs::write(&unity, text).unwrap_or_else(|e| fail(&format!("{}: {}", unity.display(), e)));
    let object = out_dir.join(if msvc { "quillet_core.obj" } else { "quillet_core.o" });
    let mut command = Command::new(&cxx);
    if msvc {
        command.args(["/nologo", "/std:c++20", "/O2", "/GR-", "/c"]).arg(format!("/I{}", core.display()));
        command.args(&user_flags).arg(&unity).arg(format!("/Fo{}", object.display()));
    } else {
        // -Og, measured against -O0, -O1, -Os and -O2: about 60 % of the
        // compile time of -O1, and still faster at run time on every
        // benchmark than the core was at -O2 (-O0 is four times slower).
        command.args(["-std=c++20", "-fPIC", "-Og", "-fvisibility=hidden", "-fvisibility-inlines-hidden"]);
        command.args(["-fno-exceptions", "-fno-rtti", "-c"]);
        command.arg("-I").arg(&core).args(&user_flags).arg(&unity).arg("-o").arg(&object);
    }
    if let Err(e) = run(command, &cxx) {
        fail(&e);
    }
    let objects = [object];

    archive(&objects, &out_dir.join(if msvc { "quillet_core.lib" } else { "libquillet_core.a" }), msvc);
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=quillet_core");
}

fn rerun_on_core_files(dir: &Path) {
    let mut pending = vec![dir.to_path_buf()];
    while let Some(dir) = pending.pop() {
        let entries = match fs::read_dir(&dir) {
            Ok(entries) => entries,
            Err(_) => continue,
        };
        for entry in entries.flatten() {
            let path = entry.path();
            if path.is_dir() {
                pending.push(path);
            } else {
                println!("cargo:rerun-if-changed={}", path.display());
            }
        }
    }
}

fn run(mut command: Command, program: &str) -> Result<(), String> {
    finished(command.output(), program)
}

fn finished(output: std::io::Result<Output>, program: &str) -> Result<(), String> {
    match output {
        Ok(output) if output.status.success() => Ok(()),
        Ok(output) => Err(format!(
            "`{}` failed:\n{}{}",
            program,
            String::from_utf8_lossy(&output.stdout),
            String::from_utf8_lossy(&output.stderr)
        )),
        Err(e) => Err(spawn_error(program, e)),
    }
}

fn spawn_error(program: &str, e: std::io::Error) -> String {
    if e.kind() == ErrorKind::NotFound {
        format!(
            "no C++ compiler found (tried `{}`). quillet's core is C++20: install g++ or clang++, or set CXX to a C++20 compiler.",
            program
        )
    } else {
        format!("could not run `{}`: {}", program, e)
    }
}

fn archive(objects: &[PathBuf], library: &Path, msvc: bool) {
    let _ = fs::remove_file(library);
    let mut command = if msvc {
        let mut c = Command::new("lib.exe");
        c.arg("/nologo").arg(format!("/OUT:{}", library.display()));
        c
    } else {
        let mut c = Command::new(env::var("AR").unwrap_or_else(|_| "ar".to_string()));
        c.arg("crs").arg(library);
        c
    };
    command.args(objects);
    if let Err(e) = run(command, if msvc { "lib.exe" } else { "ar" }) {
        fail(&e);
    }
}

fn fail(message: &str) -> ! {
    eprintln!("error: quillet: {}", message);
    exit(1)
}
