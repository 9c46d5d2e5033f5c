//! UI tests: every fixture `tests/ui/<case>.rs` is compiled by the real
//! rustc against the proc-macro that cargo just built, and the compiler's
//! diagnostics are compared with `tests/ui/<case>.stderr`. A case that must
//! compile cleanly has an empty (or no) `.stderr`.
//!
//! `QUILLET_BLESS=1 cargo test --test ui` rewrites the `.stderr` files from
//! the current output; positional arguments filter cases by substring.
//!
//! No crate is available to us (no trybuild), so this is a small runner of
//! our own. It keeps to the crate's `rust-version`: no scoped threads, no
//! inline format arguments.

use std::env;
use std::fs;
use std::io::Write;
use std::path::{Path, PathBuf};
use std::process::{exit, Command, Output};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::{Arc, Mutex};
use std::thread;
use std::time::{Instant, SystemTime};

const THREADS: usize = 4;

struct Case {
    name: String,
    source: PathBuf,
    expected: PathBuf,
}

enum Outcome {
    Pass,
    Blessed,
    Fail(String),
}

/// What every case shares: where the macro is, which rustc, where to write.
struct Setup {
    rustc: String,
    proc_macro: PathBuf,
    deps: PathBuf,
    scratch: PathBuf,
    fixtures: PathBuf,
    sysroot: Option<String>,
    bless: bool,
}

fn main() {
    let started = Instant::now();
    let args = Args::parse();
    let setup = Arc::new(setup());
    let all = find_cases(&setup.fixtures);
    let total = all.len();
    let cases: Vec<Case> = all.into_iter().filter(|c| args.selects(&c.name)).collect();
    if args.list {
        for case in &cases {
            println!("ui::{}: test", case.name);
        }
        return;
    }

    println!("\nrunning {} tests", cases.len());
    let results = run_all(&setup, cases);
    let mut failed = Vec::new();
    for (case, outcome) in &results {
        match outcome {
            Outcome::Pass => println!("test ui::{} ... ok", case.name),
            Outcome::Blessed => println!("test ui::{} ... blessed", case.name),
            Outcome::Fail(report) => {
                println!("test ui::{} ... FAILED", case.name);
                failed.push((case, report));
            }
        }
    }
    for (case, report) in &failed {
        println!("\n---- ui::{} ----\n{}", case.name, report);
    }
    if !failed.is_empty() && !setup.bless {
        println!("\nTo accept the new output after checking it: QUILLET_BLESS=1 cargo test --test ui");
    }
    println!(
        "\ntest result: {}. {} passed; {} failed; 0 ignored; 0 measured; {} filtered out; finished in {:.2}s\n",
        if failed.is_empty() { "ok" } else { "FAILED" },
        results.len() - failed.len(),
        failed.len(),
        total - results.len(),
        started.elapsed().as_secs_f64()
    );
    let _ = std::io::stdout().flush();
    let _ = fs::remove_dir_all(&setup.scratch);
    if !failed.is_empty() {
        exit(101);
    }
}

/// The part of libtest's command line that makes sense here, so that
/// `cargo test <filter>`, `-- --skip <name>`, `--list` and `--ignored`
/// behave as for the other test targets. Other options are ignored.
struct Args {
    filters: Vec<String>,
    skips: Vec<String>,
    list: bool,
    ignored_only: bool,
}

impl Args {
    fn parse() -> Args {
        let mut args = Args { filters: Vec::new(), skips: Vec::new(), list: false, ignored_only: false };
        let mut rest = env::args().skip(1);
        while let Some(arg) = rest.next() {
            match arg.as_str() {
                "--list" => args.list = true,
                "--ignored" => args.ignored_only = true,
                "--skip" => args.skips.extend(rest.next()),
                "--test-threads" | "--format" | "--color" | "--logfile" | "--shuffle-seed" | "-Z" => {
                    rest.next();
                }
                _ if arg.starts_with('-') => {}
                _ => args.filters.push(arg),
            }
        }
        args
    }

    /// No UI case is ignored, so `--ignored` selects none of them.
    fn selects(&self, name: &str) -> bool {
        !self.ignored_only
            && (self.filters.is_empty() || self.filters.iter().any(|f| name.contains(f.as_str())))
            && !self.skips.iter().any(|s| name.contains(s.as_str()))
    }
}

fn setup() -> Setup {
    let exe = env::current_exe().unwrap_or_else(|e| fatal(&format!("cannot find the test executable: {}", e)));
    let test_deps = exe.parent().map(Path::to_path_buf).unwrap_or_else(|| fatal("the test executable has no directory"));
    let proc_macro = find_proc_macro(&test_deps);
    let deps = proc_macro.parent().map(Path::to_path_buf).unwrap_or_else(|| test_deps.clone());
    // One scratch dir per run, so that two runs on one target dir don't meet.
    let scratch = test_deps.parent().unwrap_or(&test_deps).join("quillet-ui").join(std::process::id().to_string());
    fs::create_dir_all(&scratch).unwrap_or_else(|e| fatal(&format!("{}: {}", scratch.display(), e)));
    let rustc = env::var("RUSTC").ok().filter(|r| !r.trim().is_empty()).unwrap_or_else(|| "rustc".to_string());
    let sysroot = Command::new(&rustc)
        .args(["--print", "sysroot"])
        .output()
        .ok()
        .filter(|o| o.status.success())
        .map(|o| String::from_utf8_lossy(&o.stdout).trim().to_string())
        .filter(|s| !s.is_empty());
    Setup {
        rustc,
        proc_macro,
        deps,
        scratch,
        fixtures: Path::new(env!("CARGO_MANIFEST_DIR")).join("tests").join("ui"),
        sysroot,
        bless: env::var_os("QUILLET_BLESS").map_or(false, |v| !v.is_empty() && v != "0"),
    }
}

/// The proc-macro cargo built for this test run. Cargo builds the package's
/// library before its integration tests, into the same deps directory (or,
/// with `--target`, into the host's `target/<profile>/deps`); older builds
/// may linger there, so the newest one wins.
fn find_proc_macro(test_deps: &Path) -> PathBuf {
    let mut dirs = vec![test_deps.to_path_buf()];
    let profile = test_deps.parent().and_then(Path::file_name);
    let target_dir = test_deps.ancestors().nth(3);
    if let (Some(profile), Some(target_dir)) = (profile, target_dir) {
        dirs.push(target_dir.join(profile).join("deps"));
    }
    for dir in &dirs {
        if let Some(found) = newest_proc_macro(dir) {
            return found;
        }
    }
    fatal(&format!("no quillet proc-macro in {}: was the library built?", test_deps.display()))
}

fn newest_proc_macro(deps: &Path) -> Option<PathBuf> {
    let (prefix, suffix) = if cfg!(windows) {
        ("quillet-", ".dll")
    } else if cfg!(target_os = "macos") {
        ("libquillet-", ".dylib")
    } else {
        ("libquillet-", ".so")
    };
    let entries = fs::read_dir(deps).ok()?;
    let mut best: Option<(SystemTime, PathBuf)> = None;
    for entry in entries.flatten() {
        let name = entry.file_name().to_string_lossy().into_owned();
        if !name.starts_with(prefix) || !name.ends_with(suffix) {
            continue;
        }
        let modified = entry.metadata().and_then(|m| m.modified()).unwrap_or(SystemTime::UNIX_EPOCH);
        if best.as_ref().map_or(true, |(t, _)| modified > *t) {
            best = Some((modified, entry.path()));
        }
    }
    best.map(|(_, path)| path)
}

fn find_cases(dir: &Path) -> Vec<Case> {
    let entries = fs::read_dir(dir).unwrap_or_else(|e| fatal(&format!("{}: {}", dir.display(), e)));
    let mut cases: Vec<Case> = entries
        .flatten()
        .map(|e| e.path())
        .filter(|p| p.extension().map_or(false, |x| x == "rs"))
        .map(|source| Case {
            name: source.file_stem().unwrap_or_default().to_string_lossy().into_owned(),
            expected: source.with_extension("stderr"),
            source,
        })
        .collect();
    cases.sort_by(|a, b| a.name.cmp(&b.name));
    cases
}

/// Runs the cases on a few threads and gives the outcomes in case order.
fn run_all(setup: &Arc<Setup>, cases: Vec<Case>) -> Vec<(Case, Outcome)> {
    let count = cases.len();
    let cases = Arc::new(cases);
    let next = Arc::new(AtomicUsize::new(0));
    let outcomes: Arc<Mutex<Vec<Option<Outcome>>>> = Arc::new(Mutex::new((0..count).map(|_| None).collect()));
    let workers: Vec<_> = (0..THREADS.min(count))
        .map(|_| {
            let (setup, cases, next, outcomes) = (setup.clone(), cases.clone(), next.clone(), outcomes.clone());
            thread::spawn(move || loop {
                let index = next.fetch_add(1, Ordering::SeqCst);
                if index >= cases.len() {
                    break;
                }
                let outcome = run_case(&setup, &cases[index]);
                outcomes.lock().unwrap()[index] = Some(outcome);
            })
        })
        .collect();
    for worker in workers {
        worker.join().unwrap_or_else(|_| fatal("a worker thread panicked"));
    }
    let cases = Arc::try_unwrap(cases).unwrap_or_else(|_| unreachable!("workers are done"));
    let outcomes = Arc::try_unwrap(outcomes).unwrap_or_else(|_| unreachable!("workers are done"));
    let outcomes = outcomes.into_inner().unwrap();
    cases.into_iter().zip(outcomes).map(|(c, o)| (c, o.unwrap_or_else(|| Outcome::Fail("not run".to_string())))).collect()
}

fn run_case(setup: &Setup, case: &Case) -> Outcome {
    let output = match compile(setup, case) {
        Ok(output) => output,
        Err(message) => return Outcome::Fail(message),
    };
    let stderr = String::from_utf8_lossy(&output.stderr);
    // A compiler crash is never an expected result, whatever the .stderr says.
    if let Some(crash) = crash(&output, &stderr) {
        return Outcome::Fail(format!("{}\n{}", crash, stderr));
    }
    let actual = normalize(&stderr, setup, case);
    let expected = match fs::read_to_string(&case.expected) {
        Ok(text) => text.replace("\r\n", "\n"),
        Err(_) => String::new(),
    };
    if actual == expected {
        return Outcome::Pass;
    }
    if setup.bless {
        return match fs::write(&case.expected, &actual) {
            Ok(()) => Outcome::Blessed,
            Err(e) => Outcome::Fail(format!("cannot write {}: {}", case.expected.display(), e)),
        };
    }
    Outcome::Fail(format!(
        "{} differs from the compiler's output (- expected, + actual):\n{}",
        case.expected.file_name().unwrap_or_default().to_string_lossy(),
        diff(&expected, &actual)
    ))
}

/// The edition a fixture is compiled in: 2021, unless its first line says
/// `// edition: YEAR`.
fn edition_of(source: &Path) -> Result<String, String> {
    let text = fs::read_to_string(source).map_err(|e| format!("{}: {}", source.display(), e))?;
    let first = text.lines().next().unwrap_or("");
    match first.strip_prefix("// edition:") {
        Some(year) => Ok(year.trim().to_string()),
        None => Ok("2021".to_string()),
    }
}

fn compile(setup: &Setup, case: &Case) -> Result<Output, String> {
    let out_dir = setup.scratch.join(&case.name);
    fs::create_dir_all(&out_dir).map_err(|e| format!("{}: {}", out_dir.display(), e))?;
    let mut extern_arg = std::ffi::OsString::from("quillet=");
    extern_arg.push(&setup.proc_macro);
    let mut dependency = std::ffi::OsString::from("dependency=");
    dependency.push(&setup.deps);
    let edition = edition_of(&case.source)?;
    Command::new(&setup.rustc)
        .args(["--edition", &edition, "--crate-type", "lib", "--crate-name"])
        .arg(case.name.replace('-', "_"))
        .arg("--extern")
        .arg(extern_arg)
        .arg("-L")
        .arg(dependency)
        .args(["--error-format", "human", "--color", "never", "--emit", "metadata", "-o"])
        .arg(out_dir.join(format!("lib{}.rmeta", case.name)))
        .arg(&case.source)
        .current_dir(&out_dir)
        // The diagnostics must not depend on the caller's environment.
        .env_remove("RUST_BACKTRACE")
        .env_remove("RUST_LIB_BACKTRACE")
        .env_remove("RUSTC_LOG")
        .env_remove("RUSTC_ICE")
        .output()
        .map_err(|e| format!("cannot run `{}`: {}", setup.rustc, e))
}

/// rustc exits with 1 on ordinary errors; anything else means it broke.
fn crash(output: &Output, stderr: &str) -> Option<String> {
    match output.status.code() {
        Some(0) | Some(1) if !stderr.contains("internal compiler error") => None,
        Some(code) => Some(format!("rustc failed abnormally (exit code {}):", code)),
        None => Some(format!("rustc was killed ({}):", output.status)),
    }
}

/// Replaces what depends on the machine: the fixture's directory, the
/// sysroot (and the remapped `/rustc/<commit>/` prefix of the standard
/// library, whose line numbers change between releases), and line endings.
fn normalize(stderr: &str, setup: &Setup, case: &Case) -> String {
    let mut text = stderr.replace("\r\n", "\n");
    let source = case.source.to_string_lossy().into_owned();
    let fixtures = setup.fixtures.to_string_lossy().into_owned();
    let file_name = format!("$DIR/{}.rs", case.name);
    text = text.replace(&source, &file_name).replace(&source.replace('\\', "/"), &file_name);
    text = text.replace(&fixtures, "$DIR").replace(&fixtures.replace('\\', "/"), "$DIR");
    if let Some(sysroot) = &setup.sysroot {
        text = text.replace(&format!("{}/lib/rustlib/src/rust/library", sysroot), "$RUST");
        text = text.replace(sysroot, "$SYSROOT");
    }
    text = replace_remapped_std(&text);
    text.lines().map(normalize_std_location).collect::<Vec<_>>().join("\n") + if text.ends_with('\n') { "\n" } else { "" }
}

/// `/rustc/<40 hex digits>/library` becomes `$RUST`.
fn replace_remapped_std(text: &str) -> String {
    let mut result = String::with_capacity(text.len());
    let mut rest = text;
    while let Some(at) = rest.find("/rustc/") {
        let after = &rest[at + "/rustc/".len()..];
        let hex = after.bytes().take_while(u8::is_ascii_hexdigit).count();
        if hex == 40 && after[hex..].starts_with("/library") {
            result.push_str(&rest[..at]);
            result.push_str("$RUST");
            rest = &after[hex + "/library".len()..];
        } else {
            result.push_str(&rest[..at + 1]);
            rest = &rest[at + 1..];
        }
    }
    result.push_str(rest);
    result
}

/// `--> $RUST/core/src/fmt/mod.rs:123:4` keeps the file but not the place.
fn normalize_std_location(line: &str) -> String {
    let trimmed = line.trim_start();
    if !(trimmed.starts_with("--> $RUST/") || trimmed.starts_with("::: $RUST/")) {
        return line.to_string();
    }
    let mut parts: Vec<&str> = line.rsplitn(3, ':').collect();
    if parts.len() == 3 && parts[0].bytes().all(|b| b.is_ascii_digit()) && parts[1].bytes().all(|b| b.is_ascii_digit()) {
        parts.reverse();
        return format!("{}:LL:COL", parts[0]);
    }
    line.to_string()
}

/// A line diff from the longest common subsequence; fixtures are small.
fn diff(expected: &str, actual: &str) -> String {
    let a: Vec<&str> = expected.lines().collect();
    let b: Vec<&str> = actual.lines().collect();
    let mut lcs = vec![vec![0usize; b.len() + 1]; a.len() + 1];
    for i in (0..a.len()).rev() {
        for j in (0..b.len()).rev() {
            lcs[i][j] = if a[i] == b[j] { lcs[i + 1][j + 1] + 1 } else { lcs[i + 1][j].max(lcs[i][j + 1]) };
        }
    }
    let (mut i, mut j, mut out) = (0, 0, String::new());
    while i < a.len() || j < b.len() {
        if i < a.len() && j < b.len() && a[i] == b[j] {
            out.push_str(&format!("  {}\n", a[i]));
            i += 1;
            j += 1;
        } else if i < a.len() && (j == b.len() || lcs[i + 1][j] >= lcs[i][j + 1]) {
            out.push_str(&format!("- {}\n", a[i]));
            i += 1;
        } else {
            out.push_str(&format!("+ {}\n", b[j]));
            j += 1;
        }
    }
    if a == b {
        out.push_str("(only the final line feed differs)\n");
    }
    out
}

fn fatal(message: &str) -> ! {
    eprintln!("ui tests: {}", message);
    exit(101)
}
