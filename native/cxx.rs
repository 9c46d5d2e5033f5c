//! Compiles C++ sources into a static library from a build script, with no
//! crate, following the conventions of the `cc` crate that users' build
//! environments are written against:
//!
//! - `CXX`, `CXXFLAGS`, `AR` (and `CXXSTDLIB`) are looked up as
//!   `VAR_<target>`, `VAR_<target_with_underscores>`, `HOST_VAR` (or
//!   `TARGET_VAR` when cross compiling), `VAR`;
//! - a compiler value that names an existing file is taken whole, otherwise
//!   it is split on white space, a first word `ccache`, `sccache`, `distcc`,
//!   `icecc` or `cachepot` being a wrapper; `RUSTC_WRAPPER=sccache` (or
//!   `cachepot`) wraps the compiler too;
//! - on MSVC targets cl.exe and lib.exe are found through vswhere when they
//!   are not on PATH (`msvc.rs`, compiled on Windows hosts only).
//!
//! Every clean build of the derive compiles this file first, on its critical
//! path, so it stays plain: no threads, no generic helpers, nothing that only
//! one platform or only the tool needs. Several units side by side within
//! cargo's job slots are `jobs.rs`, which only the tool's build script
//! includes; a build of one unit compiles on the job slot that cargo gives
//! every build script and never touches the jobserver.
//!
//! The pure parts take their inputs (the environment, a root directory) as
//! parameters so that a test can include this file and drive them.

#![allow(dead_code)] // Each including crate uses its own part of this file.

use std::ffi::OsString;
use std::fs;
use std::io::ErrorKind;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};

#[cfg(any(windows, test))]
#[path = "msvc.rs"]
pub mod msvc;

/// Reads one variable; `None` when it is not set. An empty value counts as
/// set, as in `cc`: `HOST_CXXFLAGS=` means "no flags" and hides `CXXFLAGS`.
pub type Env<'a> = &'a dyn Fn(&str) -> Option<String>;

/// The sources named in the list `file` (one a line, `#` comments), each
/// relative to `base`.
pub fn source_list(file: &Path, base: &Path) -> Result<Vec<PathBuf>, String> {
    let text = match fs::read_to_string(file) {
        Ok(text) => text,
        Err(e) => return Err(format!("{}: {}", file.display(), e)),
    };
    let mut sources = Vec::new();
    // `split`, not `lines`: the trim takes a `\r` too, and the build script
    // compiles one string searcher fewer.
    for line in text.split('\n') {
        let line = line.trim();
        if !line.is_empty() && !line.starts_with('#') {
            sources.push(base.join(line));
        }
    }
    Ok(sources)
}

/// `rerun-if-changed` for every file under `dir`, walked without recursion.
pub fn rerun_if_any_changed(dir: &Path) {
    let mut pending = vec![dir.to_path_buf()];
    while let Some(dir) = pending.pop() {
        let entries = match fs::read_dir(&dir) {
            Ok(entries) => entries,
            Err(_) => continue,
        };
        for entry in entries {
            let path = match entry {
                Ok(entry) => entry.path(),
                Err(_) => continue,
            };
            if path.is_dir() {
                pending.push(path);
            } else {
                println!("cargo:rerun-if-changed={}", path.display());
            }
        }
    }
}

pub fn process_env(name: &str) -> Option<String> {
    std::env::var(name).ok()
}

/// A variable that was found: its name (for messages) and value.
// Compared and printed by the tests only: derived impls cost every build.
#[cfg_attr(test, derive(Clone, Debug, PartialEq))]
pub struct Found {
    pub var: String,
    pub value: String,
}

/// The names `cc` reads for `base`, most specific first.
pub fn candidates(base: &str, target: &str, host: &str) -> [String; 4] {
    let kind = if host == target { "HOST" } else { "TARGET" };
    [
        format!("{}_{}", base, target),
        format!("{}_{}", base, replace_char(target, '-', '_')),
        format!("{}_{}", kind, base),
        base.to_string(),
    ]
}

pub fn lookup(env: Env, base: &str, target: &str, host: &str) -> Option<Found> {
    for var in candidates(base, target, host) {
        if let Some(value) = env(&var) {
            return Some(Found { var, value });
        }
    }
    None
}

#[derive(Clone, Copy, PartialEq)]
#[cfg_attr(test, derive(Debug))]
pub enum Family {
    Gnu,
    Clang,
    /// cl.exe, or clang-cl which takes the same flags.
    Msvc { clang_cl: bool },
}

/// A command that compiles: `[wrapper] program args...`, and where it came from.
#[cfg_attr(test, derive(Clone, Debug, PartialEq))]
pub struct Tool {
    pub wrapper: Option<String>,
    pub program: String,
    pub args: Vec<String>,
    pub family: Family,
    /// "HOST_CXX", or "the default" when no variable named it.
    pub origin: String,
    /// Where the wrapper came from, when there is one.
    pub wrapper_origin: Option<String>,
    /// Set for the compiler's process (INCLUDE, LIB, PATH from a Visual Studio found by vswhere).
    pub env: Vec<(String, OsString)>,
}

const WRAPPERS: &[&str] = &["ccache", "distcc", "sccache", "icecc", "cachepot"];

// Plain loops rather than iterator adapters and closures in the helpers
// below: each adapter is more generic code that every clean build compiles.

/// `text` with every `from` made `to`.
fn replace_char(text: &str, from: char, to: char) -> String {
    let mut out = String::with_capacity(text.len());
    for c in text.chars() {
        out.push(if c == from { to } else { c });
    }
    out
}

/// Whether `part` occurs in `text`: `str::contains` with a `&str` compiles
/// a whole substring searcher.
pub fn has(text: &str, part: &str) -> bool {
    let (text, part) = (text.as_bytes(), part.as_bytes());
    let mut at = 0;
    while at + part.len() <= text.len() {
        if &text[at..at + part.len()] == part {
            return true;
        }
        at += 1;
    }
    false
}

/// A count in decimal, white space around it, as `str::parse::<usize>` reads it.
pub fn parse_count(text: &str) -> Option<usize> {
    let text = text.trim();
    let digits = if text.starts_with('+') { &text[1..] } else { text };
    if digits.is_empty() {
        return None;
    }
    let mut n: usize = 0;
    for b in digits.bytes() {
        if !b.is_ascii_digit() {
            return None;
        }
        n = n.checked_mul(10)?.checked_add(usize::from(b - b'0'))?;
    }
    Some(n)
}

fn has_flag(flags: &[String], flag: &str) -> bool {
    for f in flags {
        if f == flag {
            return true;
        }
    }
    false
}

/// The file name without directories and `.exe`, whichever separator is used.
fn stem(program: &str) -> &str {
    // A loop over the bytes: a closure as a pattern compiles a searcher of its own.
    let mut start = program.len();
    while start > 0 && !matches!(program.as_bytes()[start - 1], b'/' | b'\\') {
        start -= 1;
    }
    let name = &program[start..];
    if name.len() > 4 && name[name.len() - 4..].to_ascii_lowercase() == ".exe" {
        &name[..name.len() - 4]
    } else {
        name
    }
}

/// `RUSTC_WRAPPER`, when it is a cache that also takes C++ compilers.
pub fn rustc_wrapper(env: Env) -> Option<String> {
    let wrapper = env("RUSTC_WRAPPER")?;
    if matches!(stem(wrapper.trim()), "sccache" | "cachepot") {
        Some(wrapper.trim().to_string())
    } else {
        None
    }
}

/// Reads a compiler value as `cc` does; `None` for a value of only white space.
pub fn parse_tool(found: &Found, exists: &dyn Fn(&str) -> bool, rustc_wrapper: Option<&str>) -> Option<Tool> {
    let from_rustc_wrapper = || rustc_wrapper.map(|w| (w.to_string(), "RUSTC_WRAPPER".to_string()));
    let (wrapper, program, args) = if exists(&found.value) {
        // A whole path, spaces and all; `cc` adds no RUSTC_WRAPPER here.
        (None, found.value.clone(), Vec::new())
    } else {
        let mut words = found.value.split_whitespace();
        let first = words.next()?.to_string();
        let mut rest = Vec::new();
        for word in words {
            rest.push(word.to_string());
        }
        if WRAPPERS.contains(&stem(&first)) && !rest.is_empty() {
            (Some((first, found.var.clone())), rest[0].clone(), rest[1..].to_vec())
        } else {
            (from_rustc_wrapper(), first, rest)
        }
    };
    let family = family(&program, &args);
    Some(Tool {
        wrapper_origin: wrapper.as_ref().map(|w| w.1.clone()),
        wrapper: wrapper.map(|w| w.0),
        program,
        args,
        family,
        origin: found.var.clone(),
        env: Vec::new(),
    })
}

/// The compiler used when no variable names one.
pub fn default_tool(target: &str, rustc_wrapper: Option<&str>) -> Tool {
    // MinGW installs g++ but not always c++; `cc` picks g++ there too.
    let program = if has(target, "msvc") {
        "cl.exe"
    } else if has(target, "windows") {
        "g++"
    } else {
        "c++"
    };
    Tool {
        wrapper: rustc_wrapper.map(String::from),
        wrapper_origin: rustc_wrapper.map(|_| "RUSTC_WRAPPER".to_string()),
        program: program.to_string(),
        args: Vec::new(),
        family: family(program, &[]),
        origin: "the default".to_string(),
        env: Vec::new(),
    }
}

/// The flag dialect, from the program's name as `cc` tells it.
pub fn family(program: &str, args: &[String]) -> Family {
    let name = stem(program).to_ascii_lowercase();
    if has(&name, "clang-cl") {
        Family::Msvc { clang_cl: true }
    } else if name.ends_with("cl") {
        Family::Msvc { clang_cl: false }
    } else if has(&name, "clang") {
        if args.iter().any(|a| a == "--driver-mode=cl") {
            Family::Msvc { clang_cl: true }
        } else {
            Family::Clang
        }
    } else {
        Family::Gnu
    }
}

/// The flags that the sources themselves need (language level, exceptions,
/// visibility), per dialect. They come after the user's flags, so that these
/// cannot be overridden.
#[derive(Clone, Copy)]
pub struct LangFlags<'a> {
    pub gnu: &'a [&'a str],
    pub msvc: &'a [&'a str],
}

/// Every argument before `-c <source> -o <object>`: our defaults (which the
/// user's flags may override), the user's flags, the language flags, then
/// what must hold for a static library that rustc links.
pub fn compile_args(
    tool: &Tool,
    target: &str,
    crt_static: bool,
    opt_level: &str,
    user_flags: &[String],
    lang: LangFlags,
    include_dirs: &[PathBuf],
) -> Vec<String> {
    let mut args: Vec<String> = tool.args.clone();
    let msvc_target = has(target, "msvc");
    match tool.family {
        Family::Msvc { clang_cl } => {
            // The CRT that Rust links, else the link fails or mixes two CRTs.
            args.push(if crt_static { "/MT" } else { "/MD" }.to_string());
            args.push("/nologo".to_string());
            args.push("/utf-8".to_string());
            args.push(format!("/O{}", if opt_level == "s" || opt_level == "z" { "1" } else { "2" }));
            if clang_cl {
                args.push(format!("--target={}", target));
            }
        }
        Family::Gnu | Family::Clang => {
            args.push(format!("-O{}", opt_level));
            if !has(target, "windows") {
                args.push("-fPIC".to_string());
            }
            if tool.family == Family::Clang && msvc_target {
                // clang++ on an MSVC target: GNU flags, MSVC objects and CRT.
                args.push(format!("--target={}", target));
                args.push(format!("-fms-runtime-lib={}", if crt_static { "static" } else { "dll" }));
            }
        }
    }
    for flag in user_flags {
        args.push(flag.clone());
    }
    let msvc_style = matches!(tool.family, Family::Msvc { .. });
    for flag in if msvc_style { lang.msvc } else { lang.gnu } {
        args.push(flag.to_string());
    }
    // LTO objects hold compiler IR that only an LTO-aware archiver and linker
    // read; rustc's link sees an empty archive and the macro fails to load.
    // The macro runs inside rustc on the host, so LTO buys nothing: turn it off.
    args.push(match tool.family {
        Family::Msvc { clang_cl: false } => "/GL-".to_string(),
        _ => "-fno-lto".to_string(),
    });
    for dir in include_dirs {
        args.push(if msvc_style { format!("/I{}", dir.display()) } else { format!("-I{}", dir.display()) });
    }
    args
}

/// `-c source -o object`, in the tool's dialect.
pub fn output_args(family: Family, source: &Path, object: &Path) -> Vec<OsString> {
    match family {
        Family::Msvc { .. } => {
            let mut fo = OsString::from("/Fo");
            fo.push(object);
            vec!["/c".into(), source.into(), fo]
        }
        _ => vec!["-c".into(), source.into(), "-o".into(), object.into()],
    }
}

/// The C++ runtime to link when the sources need one: `CXXSTDLIB` (empty
/// means none), else what the platform's compiler links by default.
pub fn cxx_runtime(env: Env, target: &str, host: &str, tool: &Tool, user_flags: &[String]) -> Option<String> {
    if let Some(found) = lookup(env, "CXXSTDLIB", target, host) {
        return if found.value.trim().is_empty() { None } else { Some(found.value.trim().to_string()) };
    }
    let libcxx = has_flag(user_flags, "-stdlib=libc++") || has_flag(&tool.args, "-stdlib=libc++");
    if has(target, "msvc") {
        None
    } else if libcxx || has(target, "apple") || has(target, "freebsd") || has(target, "openbsd") {
        Some("c++".to_string())
    } else if has(target, "android") {
        Some("c++_shared".to_string())
    } else {
        Some("stdc++".to_string())
    }
}

// ---------------------------------------------------------------------------
// The whole build.

/// What to build: sources compiled as at most `max_units` unity units (each
/// `#include`s its share of the sources) into `lib<name>.a` / `<name>.lib`.
pub struct Library<'a> {
    pub name: &'a str,
    pub sources: Vec<PathBuf>,
    pub max_units: usize,
    pub include_dirs: Vec<PathBuf>,
    pub lang: LangFlags<'a>,
    pub opt_level: &'a str,
    /// Whether the sources need the C++ runtime library linked.
    pub link_cxx_runtime: bool,
    pub out_dir: PathBuf,
    /// Runs the compiles of several units side by side (`jobs::run_jobs`);
    /// `None` compiles them one after another on this script's job slot.
    pub run_jobs: Option<RunJobs>,
}

/// Runs compiler commands within the job slots; the outputs come back in the
/// commands' order.
pub type RunJobs = fn(Vec<Command>, Env) -> Vec<std::io::Result<Output>>;

/// A build that failed: one message for the user, already saying what to do.
pub type Failure = String;

fn describe(program: &str, origin: &str, value: Option<&str>) -> String {
    match value {
        Some(v) if v.trim() != program => format!("`{}` (from {}=`{}`)", program, origin, v),
        _ if origin == "the default" => format!("`{}` (the default; CXX is not set)", program),
        _ => format!("`{}` (from {})", program, origin),
    }
}

/// Sources of a library that its program spends its time in: compiled at
/// their own optimisation level, in units of their own, while the rest of
/// the library is compiled at the library's (cheaper) level.
pub struct Hot<'a> {
    pub sources: Vec<PathBuf>,
    pub opt_level: &'a str,
    pub max_units: usize,
}

/// Compiles the library and prints the `cargo:` lines that link it.
pub fn build(lib: &Library, env: Env) -> Result<(), Failure> {
    build_with_hot(lib, &Hot { sources: Vec::new(), opt_level: lib.opt_level, max_units: 0 }, env)
}

/// `build`, with `hot` compiled at its own level in at most
/// `hot.max_units` units of its own.
pub fn build_with_hot(lib: &Library, hot: &Hot, env: Env) -> Result<(), Failure> {
    let target = env("TARGET").unwrap_or_default();
    let host = env("HOST").unwrap_or_else(|| target.clone());
    let msvc = has(&target, "msvc");
    print_reruns(&target, &host);
    let chosen = choose(env, &target, &host);
    let mut crt_static = false;
    for feature in env("CARGO_CFG_TARGET_FEATURE").unwrap_or_default().split(',') {
        crt_static |= feature == "crt-static";
    }
    let args_at = |level: &str| compile_args(&chosen.tool, &target, crt_static, level, &chosen.user_flags, lib.lang, &lib.include_dirs);
    // An array, not a `Vec`: the groups are one or two.
    let groups = [
        (&lib.sources[..], args_at(lib.opt_level), lib.max_units),
        (&hot.sources[..], if hot.sources.is_empty() { Vec::new() } else { args_at(hot.opt_level) }, hot.max_units),
    ];
    let objects = compile(lib, env, &chosen, &groups[..if hot.sources.is_empty() { 1 } else { 2 }], msvc)?;

    let arch = env("CARGO_CFG_TARGET_ARCH").unwrap_or_else(|| target.split('-').next().unwrap_or("").to_string());
    check_machine(&objects[0], &arch, &target, &host, &chosen)?;
    let library = lib.out_dir.join(if msvc { format!("{}.lib", lib.name) } else { format!("lib{}.a", lib.name) });
    archive(env, &target, &host, &library, &objects, chosen.archiver)?;
    println!("cargo:rustc-link-search=native={}", lib.out_dir.display());
    println!("cargo:rustc-link-lib=static={}", lib.name);
    if lib.link_cxx_runtime {
        if let Some(runtime) = cxx_runtime(env, &target, &host, &chosen.tool, &chosen.user_flags) {
            println!("cargo:rustc-link-lib=dylib={}", runtime);
        }
    }
    Ok(())
}

fn print_reruns(target: &str, host: &str) {
    for base in ["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"] {
        for var in candidates(base, target, host) {
            println!("cargo:rerun-if-env-changed={}", var);
        }
    }
    println!("cargo:rerun-if-env-changed=RUSTC_WRAPPER");
    // Not PATH: it differs between shells and editors, and each change would
    // rebuild for nothing.
    if has(target, "msvc") {
        for var in ["VCINSTALLDIR", "INCLUDE", "LIB", "ProgramFiles(x86)", "ProgramFiles", "WindowsSdkDir", "WindowsSDKVersion"] {
            println!("cargo:rerun-if-env-changed={}", var);
        }
    }
}

/// The compiler, its flags and the archiver, with what to call them in messages.
struct Chosen {
    tool: Tool,
    /// "`g++` (from CXX=`ccache g++`)"
    label: String,
    flags: Option<Found>,
    user_flags: Vec<String>,
    /// lib.exe and its environment, from a Visual Studio found by vswhere.
    archiver: Option<(PathBuf, Vec<(String, OsString)>)>,
}

fn choose(env: Env, target: &str, host: &str) -> Chosen {
    let cxx = lookup(env, "CXX", target, host);
    let flags = lookup(env, "CXXFLAGS", target, host);
    let mut user_flags = Vec::new();
    if let Some(f) = &flags {
        for flag in f.value.split_whitespace() {
            user_flags.push(flag.to_string());
        }
    }
    let wrapper = rustc_wrapper(env);
    let exists = |p: &str| !p.is_empty() && Path::new(p).exists();
    #[allow(unused_mut)] // Changed on Windows hosts only.
    let mut tool = cxx
        .as_ref()
        .and_then(|f| parse_tool(f, &exists, wrapper.as_deref()))
        .unwrap_or_else(|| default_tool(target, wrapper.as_deref()));
    #[allow(unused_mut)]
    let mut archiver = None;
    #[cfg(windows)]
    if has(target, "msvc") {
        msvc::find_visual_studio(env, target, &mut tool, &mut archiver);
    }
    let value = cxx.as_ref().filter(|f| f.var == tool.origin).map(|f| f.value.as_str());
    let label = describe(&tool.program, &tool.origin, value);
    Chosen { tool, label, flags, user_flags, archiver }
}

/// The variable to change to name another compiler.
fn compiler_var(tool: &Tool) -> &str {
    if tool.origin == "the default" {
        "CXX"
    } else {
        &tool.origin
    }
}

/// Writes the unity units, compiles them, and returns the objects.
fn compile(lib: &Library, env: Env, chosen: &Chosen, groups: &[(&[PathBuf], Vec<String>, usize)], msvc: bool) -> Result<Vec<PathBuf>, Failure> {
    let tool = &chosen.tool;
    let slots = env("NUM_JOBS").and_then(|j| parse_count(&j)).unwrap_or(1);
    let mut commands = Vec::new();
    let mut objects = Vec::new();
    let mut lines = Vec::new();
    let mut unit = 0;
    for (sources, args, max_units) in groups {
        // Each group has at least one unit of its own, since a unit compiles
        // at one level.
        let n = (*max_units).min(slots).min(sources.len()).max(1);
        for k in 0..n {
            let mut text = String::new();
            for source in sources.iter().skip(k).step_by(n) {
                text.push_str(&format!("#include \"{}\"\n", replace_char(&source.display().to_string(), '\\', '/')));
            }
            let unity = lib.out_dir.join(format!("{}_{}.cpp", lib.name, unit));
            fs::write(&unity, text).map_err(|e| format!("could not write {}: {}", unity.display(), e))?;
            let object = lib.out_dir.join(format!("{}_{}.{}", lib.name, unit, if msvc { "obj" } else { "o" }));
            let mut command = match &tool.wrapper {
                Some(w) => {
                    let mut c = Command::new(w);
                    c.arg(&tool.program);
                    c
                }
                None => Command::new(&tool.program),
            };
            command.args(args).args(output_args(tool.family, &unity, &object));
            for (name, value) in &tool.env {
                command.env(name, value);
            }
            lines.push(format!("{:?}", command));
            commands.push(command);
            objects.push(object);
            unit += 1;
        }
    }
    let results = match lib.run_jobs {
        Some(run_jobs) if commands.len() > 1 => run_jobs(commands, env),
        _ => {
            let mut results = Vec::new();
            for command in &mut commands {
                results.push(command.output());
            }
            results
        }
    };
    for (result, line) in results.into_iter().zip(lines.iter()) {
        let output = match result {
            Ok(output) if output.status.success() => continue,
            Ok(output) => output,
            Err(e) if e.kind() == ErrorKind::NotFound => return Err(not_found(tool, &chosen.label, msvc)),
            Err(e) => return Err(format!("could not run the C++ compiler {}: {}", chosen.label, e)),
        };
        let (flags_note, hint) = match &chosen.flags {
            Some(f) => (
                format!("; the flags from {} are `{}`", f.var, f.value),
                format!("Check the flags in {}, or name another C++20 compiler in {}.", f.var, compiler_var(tool)),
            ),
            None => (String::new(), format!("Name another C++20 compiler in {}.", compiler_var(tool))),
        };
        return Err(format!(
            "the C++ compiler {} failed{}.\nThe command was: {}\n{}{}\n{}",
            chosen.label,
            flags_note,
            line,
            String::from_utf8_lossy(&output.stdout),
            String::from_utf8_lossy(&output.stderr),
            hint,
        ));
    }
    Ok(objects)
}

/// A compiler for another machine (CXX exported for a cross build, and no
/// HOST_CXX) would otherwise surface as an obscure link failure.
fn check_machine(object: &Path, arch: &str, target: &str, host: &str, chosen: &Chosen) -> Result<(), Failure> {
    let machine = match fs::read(object).ok().and_then(|o| elf_machine(&o)) {
        Some(m) => m,
        None => return Ok(()),
    };
    if elf_machine_of(arch).map_or(true, |m| m == machine) {
        return Ok(());
    }
    let host_build = target == host;
    Err(format!(
        "the C++ compiler {} makes objects for another machine (ELF machine {}), but this build is for {}{}. \
         Set {} to a compiler for {}{}.",
        chosen.label,
        machine,
        target,
        if host_build { ", a host build that reads HOST_CXX before CXX" } else { "" },
        if host_build { "HOST_CXX" } else { compiler_var(&chosen.tool) },
        target,
        if host_build && chosen.tool.origin != "HOST_CXX" { ", for example HOST_CXX=c++" } else { "" },
    ))
}

/// The `e_machine` of an ELF object; `None` for any other format.
pub fn elf_machine(object: &[u8]) -> Option<u16> {
    if object.len() < 20 || &object[..4] != b"\x7fELF" {
        return None;
    }
    let bytes = [object[18], object[19]];
    match object[5] {
        1 => Some(u16::from_le_bytes(bytes)),
        2 => Some(u16::from_be_bytes(bytes)),
        _ => None,
    }
}

/// The ELF machine of a Rust target architecture, for those we know.
pub fn elf_machine_of(arch: &str) -> Option<u16> {
    Some(match arch {
        "x86_64" => 62,
        "x86" | "i386" | "i586" | "i686" => 3,
        "aarch64" => 183,
        "arm" => 40,
        "riscv64" | "riscv32" => 243,
        "powerpc" => 20,
        "powerpc64" => 21,
        "s390x" => 22,
        "mips" | "mips64" => 8,
        "loongarch64" => 258,
        "sparc64" => 43,
        _ => return None,
    })
}

/// The message when the compiler (or its wrapper) cannot be started.
fn not_found(tool: &Tool, label: &str, msvc: bool) -> String {
    if let (Some(w), Some(origin)) = (&tool.wrapper, &tool.wrapper_origin) {
        if which(w).is_none() {
            return format!(
                "the compiler wrapper `{}` (from {}) was not found: install it, or remove it from {}.",
                w, origin, origin
            );
        }
    }
    if tool.origin == "the default" {
        if msvc {
            format!(
                "no C++ compiler found: {} is not on PATH and no Visual Studio with the C++ tools was found. \
                 Install the Visual Studio C++ build tools (\"Desktop development with C++\"), or build from a \
                 Developer Command Prompt, or set CXX to a C++20 compiler.",
                label
            )
        } else {
            format!(
                "no C++ compiler found: {} is not on PATH. quillet's core is C++20: install g++ or clang++, \
                 or set CXX (or HOST_CXX) to a C++20 compiler.",
                label
            )
        }
    } else {
        format!(
            "the C++ compiler {} was not found: set {} to a C++20 compiler on PATH or to its full path, or unset it.",
            label, tool.origin
        )
    }
}

/// `name` in one of the directories of `path`.
pub fn on_path(path: Option<&str>, name: &str) -> Option<PathBuf> {
    for dir in std::env::split_paths(&OsString::from(path?)) {
        let candidate = dir.join(name);
        if candidate.is_file() {
            return Some(candidate);
        }
    }
    None
}

fn which(program: &str) -> Option<PathBuf> {
    if has(program, "/") || has(program, "\\") {
        return Some(PathBuf::from(program)).filter(|p| p.is_file());
    }
    let path = std::env::var("PATH").ok();
    on_path(path.as_deref(), program).or_else(|| on_path(path.as_deref(), &format!("{}.exe", program)))
}

fn archive(
    env: Env,
    target: &str,
    host: &str,
    library: &Path,
    objects: &[PathBuf],
    found_lib: Option<(PathBuf, Vec<(String, OsString)>)>,
) -> Result<(), Failure> {
    let msvc = has(target, "msvc");
    let _ = fs::remove_file(library);
    let ar = lookup(env, "AR", target, host).filter(|f| !f.value.trim().is_empty());
    let (program, origin, vars) = match (&ar, found_lib) {
        // `cc` takes AR whole: it names one program.
        (Some(f), _) => (PathBuf::from(f.value.trim()), f.var.clone(), Vec::new()),
        (None, Some((lib, vars))) => (lib, "the Visual Studio found by vswhere".to_string(), vars),
        (None, None) => (PathBuf::from(if msvc { "lib.exe" } else { "ar" }), "the default; AR is not set".to_string(), Vec::new()),
    };
    let mut command = Command::new(&program);
    if msvc {
        let mut out = OsString::from("/OUT:");
        out.push(library);
        command.arg("/nologo").arg(out);
    } else {
        command.arg("crs").arg(library).env("ZERO_AR_DATE", "1");
    }
    command.args(objects);
    // One `env` per pair, as the compiler's own are set: `envs` is one more
    // generic to compile.
    for (name, value) in &vars {
        command.env(name, value);
    }
    let label = format!("the archiver `{}` ({})", program.display(), if ar.is_some() { format!("from {}", origin) } else { origin.clone() });
    let fix = match &ar {
        Some(f) => format!("set {} to a working archiver (`ar`, `llvm-ar`{}), or unset it", f.var, if msvc { ", `lib.exe`" } else { "" }),
        None if msvc => "install the Visual Studio C++ build tools, or build from a Developer Command Prompt, or set AR".to_string(),
        None => "install binutils (`ar`), or set AR to an archiver".to_string(),
    };
    match command.output() {
        Ok(o) if o.status.success() => Ok(()),
        Ok(o) => Err(format!(
            "{} failed:\n{}{}\n{}.",
            label,
            String::from_utf8_lossy(&o.stdout),
            String::from_utf8_lossy(&o.stderr),
            fix
        )),
        Err(e) if e.kind() == ErrorKind::NotFound => Err(format!("{} was not found: {}.", label, fix)),
        Err(e) => Err(format!("could not run {}: {}; {}.", label, e, fix)),
    }
}
