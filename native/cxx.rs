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
//! path, so it holds only what the derive's one unit needs, written for a
//! cheap compile: no threads, no generic helpers, iterator adapters or
//! closures, few owned temporaries (each is drop code on every call that can
//! unwind while it lives), the arguments put straight on the `Command`, the
//! messages formatted only where they are returned, and nothing outside
//! `cfg` that only one platform needs. Several units side by side within
//! cargo's job slots, a hot group at its own level and the C++ runtime are
//! cargo-quillet/jobs.rs, which only the tool's build script includes; a build of one
//! unit compiles on the job slot that cargo gives every build script and
//! never touches the jobserver.
//!
//! The pure parts take their inputs (the environment, a root directory) as
//! parameters so that a test can include this file and drive them.

#![allow(dead_code)] // Each including crate uses its own part of this file.

use std::ffi::OsString;
use std::fmt::{Display, Write};
use std::fs;
use std::io;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};

#[cfg(any(windows, test))]
#[path = "msvc.rs"]
pub mod msvc;

/// Reads one variable; `None` when it is not set. An empty value counts as
/// set, as in `cc`: `HOST_CXXFLAGS=` means "no flags" and hides `CXXFLAGS`.
pub type Env<'a> = &'a dyn Fn(&str) -> Option<String>;

pub fn process_env(name: &str) -> Option<String> {
    std::env::var(name).ok()
}

// Small text helpers of our own: the standard library's `trim`, `split`,
// `lines`, `contains` and `split_whitespace` each compile a string searcher.

/// `text` without white space at either end, as `str::trim` takes it.
pub fn trim(text: &str) -> &str {
    let (mut start, mut end, mut at) = (text.len(), 0, 0);
    for c in text.chars() {
        let next = at + c.len_utf8();
        if !c.is_whitespace() {
            if start > at {
                start = at;
            }
            end = next;
        }
        at = next;
    }
    if start < end {
        &text[start..end]
    } else {
        ""
    }
}

/// The word of `text` that starts at or after `*at`, split at white space
/// as `str::split_whitespace` does; `*at` moves past it.
pub fn next_word<'a>(text: &'a str, at: &mut usize) -> Option<&'a str> {
    let (mut start, mut end, mut i) = (None, text.len(), *at);
    for c in text[*at..text.len()].chars() {
        if !c.is_whitespace() {
            if start.is_none() {
                start = Some(i);
            }
        } else if start.is_some() {
            end = i;
            break;
        }
        i += c.len_utf8();
    }
    *at = end;
    Some(&text[start?..end])
}

/// Whether `part` (in lower case) occurs in `text`, ASCII case aside: target
/// names are lower case, and program names are told apart as `cc` does,
/// case aside.
pub fn has(text: &str, part: &str) -> bool {
    find(text, part).is_some()
}

/// Where `part` (in lower case) first occurs in `text`, ASCII case aside.
fn find(text: &str, part: &str) -> Option<usize> {
    let mut at = 0;
    while at + part.len() <= text.len() {
        if has_at(text, part, at) {
            return Some(at);
        }
        at += 1;
    }
    None
}

fn has_at(text: &str, part: &str, at: usize) -> bool {
    let (text, part) = (text.as_bytes(), part.as_bytes());
    if at + part.len() > text.len() {
        return false;
    }
    for i in 0..part.len() {
        if text[at + i].to_ascii_lowercase() != part[i] {
            return false;
        }
    }
    true
}

/// `template` with each `{}` made the next of `args`. Every message and
/// file name is made here: each `format!` would compile code of its own for
/// its arguments, in every clean build of the derive.
fn fill(template: &str, args: &[&dyn Display]) -> String {
    let mut out = String::new();
    let mut rest = template;
    for arg in args {
        let at = find(rest, "{}").unwrap_or(rest.len());
        out.push_str(&rest[0..at]);
        // `write!`, not `to_string`, which compiles a specialisation of its own.
        let _ = write!(out, "{}", arg);
        rest = &rest[at + 2..rest.len()];
    }
    out.push_str(rest);
    out
}

/// Whether `text` ends with `part` (in lower case), ASCII case aside.
fn ends_with(text: &str, part: &str) -> bool {
    text.len() >= part.len() && has_at(text, part, text.len() - part.len())
}

/// The sources named in the list `file` (one a line, `#` comments), each
/// relative to `base`.
pub fn source_list(file: &Path, base: &Path) -> Result<Vec<PathBuf>, String> {
    let text = match fs::read_to_string(file) {
        Ok(text) => text,
        Err(e) => return Err(fill("{}: {}", &[&file.display(), &e])),
    };
    let mut sources = Vec::new();
    let mut start = 0;
    while start < text.len() {
        let mut end = start;
        while end < text.len() && text.as_bytes()[end] != b'\n' {
            end += 1;
        }
        let line = trim(&text[start..end]);
        if !line.is_empty() && line.as_bytes()[0] != b'#' {
            sources.push(base.join(line));
        }
        start = end + 1;
    }
    Ok(sources)
}

/// A variable that was found: its name (for messages) and value.
// Compared and printed by the tests only: derived impls cost every build.
#[cfg_attr(test, derive(Clone, Debug, PartialEq))]
pub struct Found {
    pub var: String,
    pub value: String,
}

/// The names `cc` reads for `base`, most specific first: `index` 0 to 3.
pub fn candidate(base: &str, target: &str, host: &str, index: usize) -> String {
    let mut var = String::new();
    if index == 2 {
        var.push_str(if host == target { "HOST_" } else { "TARGET_" });
    }
    var.push_str(base);
    if index < 2 {
        var.push('_');
        for c in target.chars() {
            var.push(if c == '-' && index == 1 { '_' } else { c });
        }
    }
    var
}

pub fn lookup(env: Env, base: &str, target: &str, host: &str) -> Option<Found> {
    for index in 0..4 {
        let var = candidate(base, target, host, index);
        if let Some(value) = env(&var) {
            return Some(Found { var, value });
        }
    }
    None
}

// No derived impls outside the tests: a crate's first impl of a trait makes
// rustc check it against all of the standard library's impls (coherence),
// which costs more than the rest of a small function's compile.
#[cfg_attr(test, derive(Clone, Copy, Debug, PartialEq))]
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
    #[cfg(any(windows, test))]
    pub env: Vec<(String, OsString)>,
}

/// The file name without directories and `.exe`, whichever separator is used.
fn stem(program: &str) -> &str {
    let mut start = program.len();
    while start > 0 && !matches!(program.as_bytes()[start - 1], b'/' | b'\\') {
        start -= 1;
    }
    let name = &program[start..program.len()];
    if name.len() > 4 && ends_with(name, ".exe") {
        &name[0..name.len() - 4]
    } else {
        name
    }
}

/// `RUSTC_WRAPPER`, when it is a cache that also takes C++ compilers.
pub fn rustc_wrapper(env: Env) -> Option<String> {
    let wrapper = env("RUSTC_WRAPPER")?;
    if matches!(stem(trim(&wrapper)), "sccache" | "cachepot") {
        Some(trim(&wrapper).to_string())
    } else {
        None
    }
}

/// Reads a compiler value as `cc` does; `None` for a value of only white space.
pub fn parse_tool(found: &Found, exists: &dyn Fn(&str) -> bool, rustc_wrapper: Option<&str>) -> Option<Tool> {
    let value = &found.value;
    if exists(value) {
        // A whole path, spaces and all; `cc` adds no RUSTC_WRAPPER here.
        return Some(tool(None, "", value, Vec::new(), &found.var));
    }
    let mut at = 0;
    let first = next_word(value, &mut at)?;
    let (mut wrapper, mut wrapper_origin, mut program) = (rustc_wrapper, "RUSTC_WRAPPER", first);
    if matches!(stem(first), "ccache" | "distcc" | "sccache" | "icecc" | "cachepot") {
        let before = at;
        match next_word(value, &mut at) {
            Some(second) => (wrapper, wrapper_origin, program) = (Some(first), &found.var, second),
            // A wrapper with nothing to wrap is the program.
            None => at = before,
        }
    }
    let mut args = Vec::new();
    while let Some(arg) = next_word(value, &mut at) {
        args.push(arg.to_string());
    }
    Some(tool(wrapper, wrapper_origin, program, args, &found.var))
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
    tool(rustc_wrapper, "RUSTC_WRAPPER", program, Vec::new(), "the default")
}

/// Every `Tool` is made here, once its parts are known: one struct
/// expression, and no owned value alive while they are worked out.
fn tool(wrapper: Option<&str>, wrapper_origin: &str, program: &str, args: Vec<String>, origin: &str) -> Tool {
    Tool {
        wrapper: wrapper.map(str::to_string),
        wrapper_origin: if wrapper.is_some() { Some(wrapper_origin.to_string()) } else { None },
        program: program.to_string(),
        family: family(program, &args),
        args,
        origin: origin.to_string(),
        #[cfg(any(windows, test))]
        env: Vec::new(),
    }
}

/// The flag dialect, from the program's name as `cc` tells it.
pub fn family(program: &str, args: &[String]) -> Family {
    let name = stem(program);
    if has(name, "clang-cl") {
        Family::Msvc { clang_cl: true }
    } else if ends_with(name, "cl") {
        Family::Msvc { clang_cl: false }
    } else if has(name, "clang") {
        for arg in args {
            if arg == "--driver-mode=cl" {
                return Family::Msvc { clang_cl: true };
            }
        }
        Family::Clang
    } else {
        Family::Gnu
    }
}

/// The flags that the sources themselves need (language level, exceptions,
/// visibility), per dialect. They come after the user's flags, so that these
/// cannot be overridden.
pub struct LangFlags<'a> {
    pub gnu: &'a [&'a str],
    pub msvc: &'a [&'a str],
}

// ---------------------------------------------------------------------------
// The whole build.

/// What to build: sources compiled as one unity unit (which `#include`s
/// them) into `lib<name>.a` / `<name>.lib`.
pub struct Library<'a> {
    pub name: &'a str,
    pub sources: &'a [PathBuf],
    pub include_dirs: &'a [PathBuf],
    pub lang: LangFlags<'a>,
    pub opt_level: &'a str,
    pub out_dir: &'a Path,
}

/// A build that failed: one message for the user, already saying what to do.
pub type Failure = String;

/// Compiles the library as one unit and prints the `cargo:` lines that link it.
pub fn build(lib: &Library, env: Env) -> Result<(), Failure> {
    let compiler = Compiler::find(env);
    let mut command = compiler.unit(lib, 0, lib.sources, lib.opt_level)?;
    match command.output() {
        Ok(output) if output.status.success() => {}
        result => return Err(compiler.compile_failure(&format!("{:?}", command), result)),
    }
    compiler.finish(lib, env, 1)
}

/// The compiler for this build, its flags and the archiver, with what to
/// call them in messages.
pub struct Compiler {
    pub target: String,
    pub host: String,
    pub msvc: bool,
    pub crt_static: bool,
    pub tool: Tool,
    /// "`g++` (from CXX=`ccache g++`)"
    label: String,
    /// CXXFLAGS, split into `user_flags`.
    flags: Option<Found>,
    pub user_flags: Vec<String>,
    /// lib.exe and its environment, from a Visual Studio found by vswhere.
    #[cfg(windows)]
    archiver: Option<(PathBuf, Vec<(String, OsString)>)>,
}

impl Compiler {
    /// Reads the environment as `cc` does, and prints the variables that
    /// make cargo rerun the build.
    pub fn find(env: Env) -> Compiler {
        let target = env("TARGET").unwrap_or_default();
        let host = match env("HOST") {
            Some(host) => host,
            None => target.clone(),
        };
        for base in &["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"] {
            for index in 0..4 {
                println!("cargo:rerun-if-env-changed={}", candidate(base, &target, &host, index));
            }
        }
        println!("cargo:rerun-if-env-changed=RUSTC_WRAPPER");
        // Not PATH: it differs between shells and editors, and each change
        // would rebuild for nothing.
        let msvc = has(&target, "msvc");
        if msvc {
            for var in &["VCINSTALLDIR", "INCLUDE", "LIB", "ProgramFiles(x86)", "ProgramFiles", "WindowsSdkDir", "WindowsSDKVersion"] {
                println!("cargo:rerun-if-env-changed={}", var);
            }
        }
        let tool = choose(env, &target, &host);
        let flags = lookup(env, "CXXFLAGS", &target, &host);
        let mut user_flags = Vec::new();
        if let Some(found) = &flags {
            let mut at = 0;
            while let Some(flag) = next_word(&found.value, &mut at) {
                user_flags.push(flag.to_string());
            }
        }
        let features = env("CARGO_CFG_TARGET_FEATURE").unwrap_or_default();
        let crt_static = has(&fill(",{},", &[&features]), ",crt-static,");
        Compiler {
            msvc,
            crt_static,
            label: label(env, &tool, &target, &host),
            tool,
            flags,
            user_flags,
            #[cfg(windows)]
            archiver: None,
            target,
            host,
        }
        .with_visual_studio(env)
    }

    /// On a Windows host, cl.exe and lib.exe from Visual Studio when they
    /// are not on PATH.
    #[cfg(windows)]
    fn with_visual_studio(mut self, env: Env) -> Compiler {
        if self.msvc {
            msvc::find_visual_studio(env, &self.target, &mut self.tool, &mut self.archiver);
            self.label = label(env, &self.tool, &self.target, &self.host);
        }
        self
    }

    #[cfg(not(windows))]
    fn with_visual_studio(self, _: Env) -> Compiler {
        self
    }

    /// The object of unit `index`.
    pub fn object(&self, lib: &Library, index: usize) -> PathBuf {
        lib.out_dir.join(fill(if self.msvc { "{}_{}.obj" } else { "{}_{}.o" }, &[&lib.name, &index]))
    }

    /// Writes unit `index`, which includes `sources`, and returns the
    /// command that compiles it at `opt_level`.
    pub fn unit(&self, lib: &Library, index: usize, sources: &[PathBuf], opt_level: &str) -> Result<Command, Failure> {
        let mut text = String::new();
        for source in sources {
            text.push_str("#include \"");
            for c in source.to_string_lossy().chars() {
                text.push(if c == '\\' { '/' } else { c });
            }
            text.push_str("\"\n");
        }
        let unity = lib.out_dir.join(fill("{}_{}.cpp", &[&lib.name, &index]));
        if let Err(e) = fs::write(&unity, text) {
            return Err(fill("could not write {}: {}", &[&unity.display(), &e]));
        }
        Ok(self.command(lib, opt_level, &unity, &self.object(lib, index)))
    }

    /// `[wrapper] program`, then our defaults (which the user's flags may
    /// override), the user's flags, the language flags, what must hold for
    /// a static library that rustc links, and `-c unity -o object`.
    pub fn command(&self, lib: &Library, opt_level: &str, unity: &Path, object: &Path) -> Command {
        let tool = &self.tool;
        let mut command = match &tool.wrapper {
            Some(wrapper) => Command::new(wrapper),
            None => Command::new(&tool.program),
        };
        if tool.wrapper.is_some() {
            command.arg(&tool.program);
        }
        for arg in &tool.args {
            command.arg(arg);
        }
        let msvc_style = matches!(tool.family, Family::Msvc { .. });
        let mut flag = OsString::new();
        if msvc_style {
            // The CRT that Rust links, else the link fails or mixes two CRTs.
            command.arg(if self.crt_static { "/MT" } else { "/MD" }).arg("/nologo").arg("/utf-8");
            command.arg(if opt_level == "s" || opt_level == "z" { "/O1" } else { "/O2" });
            if matches!(tool.family, Family::Msvc { clang_cl: true }) {
                flag.push("--target=");
                flag.push(&self.target);
                command.arg(&flag);
            }
        } else {
            flag.push("-O");
            flag.push(opt_level);
            command.arg(&flag);
            if !has(&self.target, "windows") {
                command.arg("-fPIC");
            }
            if matches!(tool.family, Family::Clang) && self.msvc {
                // clang++ on an MSVC target: GNU flags, MSVC objects and CRT.
                flag.clear();
                flag.push("--target=");
                flag.push(&self.target);
                command.arg(&flag);
                command.arg(if self.crt_static { "-fms-runtime-lib=static" } else { "-fms-runtime-lib=dll" });
            }
        }
        for arg in &self.user_flags {
            command.arg(arg);
        }
        for arg in if msvc_style { lib.lang.msvc } else { lib.lang.gnu } {
            command.arg(arg);
        }
        // LTO objects hold compiler IR that only an LTO-aware archiver and linker
        // read; rustc's link sees an empty archive and the macro fails to load.
        // The macro runs inside rustc on the host, so LTO buys nothing: turn it off.
        command.arg(if matches!(tool.family, Family::Msvc { clang_cl: false }) { "/GL-" } else { "-fno-lto" });
        for dir in lib.include_dirs {
            flag.clear();
            flag.push(if msvc_style { "/I" } else { "-I" });
            flag.push(dir);
            command.arg(&flag);
        }
        if msvc_style {
            flag.clear();
            flag.push("/Fo");
            flag.push(object);
            command.arg("/c").arg(unity).arg(&flag);
        } else {
            command.arg("-c").arg(unity).arg("-o").arg(object);
        }
        #[cfg(any(windows, test))]
        for (name, value) in &tool.env {
            command.env(name, value);
        }
        command
    }

    /// The message for a compile, `line` (the command), that did not succeed.
    pub fn compile_failure(&self, line: &str, result: io::Result<Output>) -> Failure {
        let output = match result {
            Ok(output) => output,
            Err(e) if not_found(&e) => return self.not_found(),
            Err(e) => return fill("could not run the C++ compiler {}: {}", &[&self.label, &e]),
        };
        let var = self.compiler_var();
        let (flags_note, hint) = match &self.flags {
            Some(f) => (
                fill("; the flags from {} are `{}`", &[&f.var, &f.value]),
                fill("Check the flags in {}, or name another C++20 compiler in {}.", &[&f.var, &var]),
            ),
            None => (String::new(), fill("Name another C++20 compiler in {}.", &[&var])),
        };
        fill(
            "the C++ compiler {} failed{}.\nThe command was: {}\n{}{}\n{}",
            &[
                &self.label,
                &flags_note,
                &line,
                &String::from_utf8_lossy(&output.stdout),
                &String::from_utf8_lossy(&output.stderr),
                &hint,
            ],
        )
    }

    /// The variable to change to name another compiler.
    fn compiler_var(&self) -> &str {
        if self.tool.origin == "the default" {
            "CXX"
        } else {
            &self.tool.origin
        }
    }

    /// The message when the compiler (or its wrapper) cannot be started.
    fn not_found(&self) -> String {
        let tool = &self.tool;
        if let (Some(w), Some(origin)) = (&tool.wrapper, &tool.wrapper_origin) {
            if !runnable(w) {
                return fill(
                    "the compiler wrapper `{}` (from {}) was not found: install it, or remove it from {}.",
                    &[&w, &origin, &origin],
                );
            }
        }
        if tool.origin != "the default" {
            fill(
                "the C++ compiler {} was not found: set {} to a C++20 compiler on PATH or to its full path, or unset it.",
                &[&self.label, &tool.origin],
            )
        } else if self.msvc {
            fill(
                "no C++ compiler found: {} is not on PATH and no Visual Studio with the C++ tools was found. \
                 Install the Visual Studio C++ build tools (\"Desktop development with C++\"), or build from a \
                 Developer Command Prompt, or set CXX to a C++20 compiler.",
                &[&self.label],
            )
        } else {
            fill(
                "no C++ compiler found: {} is not on PATH. quillet's core is C++20: install g++ or clang++, \
                 or set CXX (or HOST_CXX) to a C++20 compiler.",
                &[&self.label],
            )
        }
    }

    /// Checks the objects of units `0..units`, archives them, and prints the
    /// `cargo:` lines that link the library.
    pub fn finish(&self, lib: &Library, env: Env, units: usize) -> Result<(), Failure> {
        self.check_machine(&self.object(lib, 0), env)?;
        let library = lib.out_dir.join(fill(if self.msvc { "{}.lib" } else { "lib{}.a" }, &[&lib.name]));
        let _ = fs::remove_file(&library);
        let ar = lookup(env, "AR", &self.target, &self.host);
        let ar_var = match &ar {
            Some(found) if !trim(&found.value).is_empty() => Some(found),
            _ => None,
        };
        let mut command = match ar_var {
            // `cc` takes AR whole: it names one program.
            Some(found) => Command::new(trim(&found.value)),
            None => Command::new(if self.msvc { "lib.exe" } else { "ar" }),
        };
        #[allow(unused_mut)] // Changed on Windows hosts only.
        let mut vswhere = false;
        #[cfg(windows)]
        if let (None, Some((lib_exe, vars))) = (ar_var, &self.archiver) {
            command = Command::new(lib_exe);
            for (name, value) in vars {
                command.env(name, value);
            }
            vswhere = true;
        }
        if self.msvc {
            let mut out = OsString::from("/OUT:");
            out.push(&library);
            command.arg("/nologo").arg(out);
        } else {
            command.arg("crs").arg(&library);
            // Apple's archiver stamps the members' dates unless told not to.
            #[cfg(target_vendor = "apple")]
            command.env("ZERO_AR_DATE", "1");
        }
        for index in 0..units {
            command.arg(self.object(lib, index));
        }
        match command.output() {
            Ok(output) if output.status.success() => {}
            result => return Err(self.archive_failure(Path::new(command.get_program()), ar_var, vswhere, result)),
        }
        println!("cargo:rustc-link-search=native={}", lib.out_dir.display());
        println!("cargo:rustc-link-lib=static={}", lib.name);
        Ok(())
    }

    fn archive_failure(&self, program: &Path, ar: Option<&Found>, vswhere: bool, result: io::Result<Output>) -> Failure {
        let (label, fix) = match ar {
            Some(found) => (
                fill("the archiver `{}` (from {})", &[&program.display(), &found.var]),
                fill(
                    "set {} to a working archiver (`ar`, `llvm-ar`{}), or unset it",
                    &[&found.var, &if self.msvc { ", `lib.exe`" } else { "" }],
                ),
            ),
            None => (
                fill(
                    "the archiver `{}` ({})",
                    &[&program.display(), &if vswhere { "the Visual Studio found by vswhere" } else { "the default; AR is not set" }],
                ),
                if self.msvc {
                    "install the Visual Studio C++ build tools, or build from a Developer Command Prompt, or set AR".to_string()
                } else {
                    "install binutils (`ar`), or set AR to an archiver".to_string()
                },
            ),
        };
        match result {
            Ok(o) => {
                let (stdout, stderr) = (String::from_utf8_lossy(&o.stdout), String::from_utf8_lossy(&o.stderr));
                fill("{} failed:\n{}{}\n{}.", &[&label, &stdout, &stderr, &fix])
            }
            Err(e) if not_found(&e) => fill("{} was not found: {}.", &[&label, &fix]),
            Err(e) => fill("could not run {}: {}; {}.", &[&label, &e, &fix]),
        }
    }

    /// A compiler for another machine (CXX exported for a cross build, and
    /// no HOST_CXX) would otherwise surface as an obscure link failure.
    fn check_machine(&self, object: &Path, env: Env) -> Result<(), Failure> {
        let machine = match fs::read(object) {
            Ok(object) => elf_machine(&object),
            Err(_) => None,
        };
        let target = &self.target;
        let mut arch_end = 0;
        while arch_end < target.len() && target.as_bytes()[arch_end] != b'-' {
            arch_end += 1;
        }
        let expected = match env("CARGO_CFG_TARGET_ARCH") {
            Some(arch) => elf_machine_of(&arch),
            None => elf_machine_of(&target[0..arch_end]),
        };
        let machine = match (machine, expected) {
            (Some(machine), Some(expected)) if machine != expected => machine,
            _ => return Ok(()),
        };
        let host_build = self.target == self.host;
        Err(fill(
            "the C++ compiler {} makes objects for another machine (ELF machine {}), but this build is for {}{}. \
             Set {} to a compiler for {}{}.",
            &[
                &self.label,
                &machine,
                &target,
                &if host_build { ", a host build that reads HOST_CXX before CXX" } else { "" },
                &if host_build { "HOST_CXX" } else { self.compiler_var() },
                &target,
                &if host_build && self.tool.origin != "HOST_CXX" { ", for example HOST_CXX=c++" } else { "" },
            ],
        ))
    }
}

/// The compiler that CXX (or the variables before it) names, else the default.
fn choose(env: Env, target: &str, host: &str) -> Tool {
    let wrapper = rustc_wrapper(env);
    if let Some(found) = lookup(env, "CXX", target, host) {
        if let Some(tool) = parse_tool(&found, &|p| !p.is_empty() && Path::new(p).exists(), wrapper.as_deref()) {
            return tool;
        }
    }
    default_tool(target, wrapper.as_deref())
}

/// "`g++` (from CXX=`ccache g++`)": the program, and the variable and value
/// it came from when the value says more than the program.
fn label(env: Env, tool: &Tool, target: &str, host: &str) -> String {
    let (program, origin) = (&tool.program, &tool.origin);
    if origin == "the default" {
        return fill("`{}` (the default; CXX is not set)", &[&program]);
    }
    match lookup(env, "CXX", target, host) {
        Some(found) if trim(&found.value) != program => fill("`{}` (from {}=`{}`)", &[&program, &origin, &found.value]),
        _ => fill("`{}` (from {})", &[&program, &origin]),
    }
}

/// Whether a process could not start because its program is missing:
/// ENOENT on every Unix (matching `ErrorKind` compiles the whole table of
/// error codes); Windows reports its own search's failure as `NotFound`.
fn not_found(e: &io::Error) -> bool {
    #[cfg(unix)]
    return matches!(e.raw_os_error(), Some(2));
    #[cfg(not(unix))]
    return e.kind() == io::ErrorKind::NotFound;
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

/// `name` in one of the directories of `path`.
pub fn on_path(path: Option<&str>, name: &str) -> Option<PathBuf> {
    for dir in std::env::split_paths(path?) {
        let candidate = dir.join(name);
        if candidate.is_file() {
            return Some(candidate);
        }
    }
    None
}

/// Whether `program` names a file, or one on PATH (with `.exe` or without).
fn runnable(program: &str) -> bool {
    if has(program, "/") || has(program, "\\") {
        return Path::new(program).is_file();
    }
    let path = std::env::var("PATH").ok();
    on_path(path.as_deref(), program).is_some() || on_path(path.as_deref(), &fill("{}.exe", &[&program])).is_some()
}
