//! `cargo package` of both crates, `cargo install` of the packed
//! cargo-quillet (unpacked outside the repository, so that nothing but what
//! the package carries can reach its build) into a scratch root, then
//! `cargo quillet` run through cargo itself (the root's bin/ on PATH) on the
//! fixture workspace in tests/fixture: its output and exit statuses.
//!
//! The builds share a target dir inside the repository's target/, so a rerun
//! only checks that the installed binary is fresh.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};

const MISSING: &str = "\
error: Missing doc comments
  --> src/lib.rs:10:1
   |
 9 |   #[derive(Display)]
   |            ------- in this derive macro expansion
10 | / pub enum Missing {
11 | |     Timeout,
12 | |     Closed,
13 | | }
   | |_^
   |
   = note: this error originates in the derive macro `Display` (in Nightly builds, run with -Z macro-backtrace for more info)

";

struct Installed {
    root: PathBuf,
    path: OsString,
    cargo: String,
    target: PathBuf,
}

impl Installed {
    fn new() -> Installed {
        let package = PathBuf::from(env!("CARGO_MANIFEST_DIR"));
        let repository = package.parent().unwrap();
        let cargo = env::var("CARGO").unwrap_or_else(|_| "cargo".to_string());
        let scratch = env::temp_dir().join(format!("cargo-quillet-install-{}", std::process::id()));
        let _ = fs::remove_dir_all(&scratch);
        fs::create_dir_all(&scratch).unwrap();
        let root = scratch.join("root");
        let target = repository.join("target").join("cargo-quillet-install");
        let version = env!("CARGO_PKG_VERSION");
        let run = |command: &mut Command, what: &str| {
            let out = command.env("CARGO_TARGET_DIR", &target).output().expect("cargo runs");
            assert!(out.status.success(), "{} failed:\n{}", what, String::from_utf8_lossy(&out.stderr));
            out
        };

        // The derive's package holds the core and none of the tool's C++.
        let listed = run(
            Command::new(&cargo).args(["package", "--offline", "--allow-dirty", "--list", "-p", "quillet"]).current_dir(repository),
            "cargo package --list -p quillet",
        );
        let listed = String::from_utf8_lossy(&listed.stdout).into_owned();
        assert!(listed.lines().any(|l| l == "core/lib.cpp"), "{}", listed);
        assert!(!listed.lines().any(|l| l.starts_with("cli/") || l.starts_with("lexer/") || l.starts_with("cargo-quillet/")), "{}", listed);
        // The README is the registry's page: each file it links to on docs.rs
        // must be in the package, where docs.rs shows it.
        let readme = fs::read_to_string(repository.join("README.md")).unwrap();
        let source = "https://docs.rs/crate/quillet/latest/source/";
        for link in readme.split(source).skip(1) {
            let file = &link[..link.find(')').unwrap()];
            assert!(listed.lines().any(|l| l == file), "the README links to {}, which the package lacks", file);
        }
        assert!(!readme.contains("](docs/") && !readme.contains("](CONTRIBUTING"), "a relative link in the README");
        // A registry takes both packages as they are: cargo has nothing to say.
        let quiet = |out: Output, what: &str| {
            let said = text(&out.stderr);
            assert!(!said.contains("warning:"), "{} warned:\n{}", what, said);
        };
        quiet(
            run(
                Command::new(&cargo).args(["package", "--offline", "--allow-dirty", "-p", "quillet"]).current_dir(repository),
                "cargo package -p quillet",
            ),
            "cargo package -p quillet",
        );
        // The tool's package is verified by the install below, a release build.
        quiet(
            run(
                Command::new(&cargo)
                    .args(["package", "--offline", "--allow-dirty", "--no-verify", "-p", "cargo-quillet"])
                    .current_dir(repository),
                "cargo package -p cargo-quillet",
            ),
            "cargo package -p cargo-quillet",
        );
        // The derive's package, unpacked outside the repository, builds with
        // its tests and example (`cargo package` verified the library alone),
        // but for the build driver's test, which needs the tool's jobs.rs.
        let derive = target.join("package").join(format!("quillet-{}.crate", version));
        run(Command::new("tar").arg("xzf").arg(&derive).arg("-C").arg(&scratch), "tar");
        let unpacked_derive = scratch.join(format!("quillet-{}", version));
        let mut build_tests = Command::new(&cargo);
        build_tests.args(["test", "--offline", "--quiet", "--no-run", "--lib", "--examples"]);
        let mut packed_tests = 0;
        for entry in fs::read_dir(unpacked_derive.join("tests")).unwrap() {
            let path = entry.unwrap().path();
            let name = path.file_stem().unwrap().to_str().unwrap().to_string();
            if path.extension().map_or(false, |e| e == "rs") && name != "cxx_driver" {
                build_tests.arg("--test").arg(name);
                packed_tests += 1;
            }
        }
        assert!(packed_tests >= 5, "the package holds {} tests", packed_tests);
        run(build_tests.current_dir(&unpacked_derive), "cargo test --no-run of the unpacked quillet");
        let packed = target.join("package").join(format!("cargo-quillet-{}.crate", version));
        run(Command::new("tar").arg("xzf").arg(&packed).arg("-C").arg(&scratch), "tar");
        let unpacked = scratch.join(format!("cargo-quillet-{}", version));
        run(
            Command::new(&cargo).args(["install", "--offline", "--quiet", "--path"]).arg(&unpacked).arg("--root").arg(&root),
            "cargo install of the packed crate",
        );
        assert!(root.join("bin/cargo-quillet").is_file());
        let mut paths = vec![root.join("bin")];
        paths.extend(env::split_paths(&env::var_os("PATH").unwrap_or_default()));
        Installed { root: scratch, path: env::join_paths(paths).unwrap(), cargo, target }
    }

    /// `cargo quillet ARGS` in `dir`, with `env` set and colour left to the
    /// tool (standard error is a pipe here).
    fn run(&self, dir: &Path, args: &[&str], env: &[(&str, &str)]) -> Output {
        let mut command = Command::new(&self.cargo);
        command.arg("quillet").args(args).current_dir(dir).env("PATH", &self.path).env_remove("CARGO_TERM_COLOR");
        for (k, v) in env {
            command.env(k, v);
        }
        command.output().expect("cargo runs")
    }
}

impl Drop for Installed {
    fn drop(&mut self) {
        let _ = fs::remove_dir_all(&self.root);
    }
}

fn fixture() -> PathBuf {
    Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/fixture")
}

fn text(bytes: &[u8]) -> String {
    String::from_utf8_lossy(bytes).into_owned()
}

#[test]
fn installed_subcommand_runs_through_cargo() {
    // This test packs the repository's crates: from cargo-quillet's own
    // package there is no repository around it.
    if !Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/fixture").is_dir() {
        eprintln!("skipped: the install test needs the repository (cargo-quillet/tests/fixture)");
        return;
    }
    let tool = Installed::new();
    let fixture = fixture();
    let checking = |name: &str, version: &str, dir: &Path| format!("    Checking {} v{} ({})\n", name, version, dir.display());

    // The crate of the current directory: a failing derive is cargo's 101.
    let out = tool.run(&fixture, &["check"], &[]);
    assert_eq!(text(&out.stdout), "");
    assert_eq!(
        text(&out.stderr),
        checking("fixture", "0.1.0", &fixture) + MISSING + "error: could not check `fixture` due to the errors above\n"
    );
    assert_eq!(out.status.code(), Some(101));

    // The good derive's code is what `expand` prints.
    let out = tool.run(&fixture, &["expand", "--no-format", "src/lib.rs"], &[]);
    assert!(text(&out.stdout).starts_with("// src/lib.rs:3: struct Unreachable\n"), "{}", text(&out.stdout));
    assert!(text(&out.stdout).contains("\"Could not reach {}\""), "{}", text(&out.stdout));
    assert_eq!(out.status.code(), Some(101));

    // Package selection as cargo's: the member `clean` by name, from the
    // workspace or from elsewhere by its manifest, is clean.
    let clean = fixture.join("clean");
    let manifest = fixture.join("Cargo.toml");
    let elsewhere = env::temp_dir();
    for (dir, args) in [
        (&fixture, vec!["check", "-p", "clean"]),
        (&elsewhere, vec!["check", "--manifest-path", manifest.to_str().unwrap(), "--package=clean", "--offline", "--locked"]),
        (&fixture, vec!["check", "--all-targets", "--frozen", "-pclean"]),
    ] {
        let out = tool.run(dir, &args, &[]);
        assert_eq!((text(&out.stderr), out.status.code()), (checking("clean", "0.2.0", &clean), Some(0)), "{:?}", args);
    }
    let out = tool.run(&clean, &["check", "--quiet"], &[]);
    assert_eq!((text(&out.stderr), out.status.code()), (String::new(), Some(0)));
    // Features as cargo's: `loud` brings in an item whose derive fails.
    for (args, status) in [
        (vec!["check", "-q", "--features", "loud"], 101),
        (vec!["check", "-q", "-Floud"], 101),
        (vec!["check", "-q", "--all-features"], 101),
        (vec!["check", "-q", "--features=loud", "--no-default-features"], 101),
        (vec!["check", "-q", "--no-default-features"], 0),
    ] {
        let out = tool.run(&clean, &args, &[]);
        assert_eq!(out.status.code(), Some(status), "{:?}: {}", args, text(&out.stderr));
    }
    let out = tool.run(&clean, &["check", "-q", "--features", "loud nope,other"], &[]);
    let unknown = format!("error: package `clean v0.2.0 ({})` does not have the feature `nope`\n", clean.display());
    assert_eq!(text(&out.stderr), unknown);
    assert_eq!(out.status.code(), Some(101));
    let out = tool.run(&clean, &["check", "-q", "-F", "loud"], &[]);
    assert!(text(&out.stderr).starts_with("error: Missing doc comments\n  --> clean/src/lib.rs:10:1\n"), "{}", text(&out.stderr));
    let out = tool.run(&fixture, &["check", "--workspace", "-q"], &[]);
    assert_eq!(out.status.code(), Some(101));
    assert_eq!(text(&out.stderr).matches("error: Missing doc comments").count(), 1);
    let out = tool.run(&fixture, &["check", "-p", "nope"], &[]);
    assert_eq!(out.status.code(), Some(101));
    assert!(text(&out.stderr).contains("error: package(s) `nope` not found in workspace"), "{}", text(&out.stderr));
    let out = tool.run(&elsewhere, &["check", "--manifest-path", "/nonexistent/Cargo.toml"], &[]);
    assert_eq!(out.status.code(), Some(101), "{}", text(&out.stderr));

    // Colour: plain through a pipe, unless asked for by flag or by cargo's
    // variable; the flag wins.
    let red = "\x1b[1m\x1b[91merror\x1b[0m\x1b[1m: Missing doc comments\x1b[0m\n";
    for (args, env, coloured) in [
        (vec!["check"], vec![], false),
        (vec!["check", "--color", "always"], vec![], true),
        (vec!["check", "--color=auto"], vec![("CARGO_TERM_COLOR", "always")], false),
        (vec!["check"], vec![("CARGO_TERM_COLOR", "always")], true),
        (vec!["check", "--color=never"], vec![("CARGO_TERM_COLOR", "always")], false),
    ] {
        let err = text(&tool.run(&fixture, &args, &env).stderr);
        assert_eq!(err.contains(red), coloured, "{:?} {:?}:\n{}", args, env, err);
        assert_eq!(err.contains('\x1b'), coloured, "{:?} {:?}:\n{}", args, env, err);
    }

    // JSON as `cargo check --message-format=json` prints it for the same
    // crate: the same messages in the same envelope, then build-finished.
    let ours = tool.run(&fixture, &["check", "--message-format=json"], &[]);
    assert_eq!(ours.status.code(), Some(101));
    let cargo = Command::new(&tool.cargo)
        .args(["check", "--offline", "--quiet", "--message-format=json"])
        .current_dir(&fixture)
        .env("CARGO_TARGET_DIR", &tool.target)
        .output()
        .expect("cargo runs");
    let messages = |out: &[u8]| -> Vec<String> {
        text(out)
            .lines()
            .filter(|l| l.contains(r#""reason":"compiler-message""#) || l.contains(r#""reason":"build-finished""#))
            .map(|l| json::canonical(l).unwrap_or_else(|| panic!("not JSON: {}", l)))
            .collect()
    };
    assert_eq!(messages(&ours.stdout), messages(&cargo.stdout));
    assert_eq!(messages(&ours.stdout).len(), 2);

    // The same derive sites as quillet-expand's crate mode, which reads the
    // manifests itself (its golden output), on every fixture workspace: the
    // items it expands and the places of its errors.
    let crates = Path::new(env!("CARGO_MANIFEST_DIR")).join("../tests/expand/crates");
    let mut workspaces: Vec<PathBuf> = fs::read_dir(&crates).unwrap().flatten().map(|e| e.path()).filter(|p| p.is_dir()).collect();
    workspaces.sort();
    assert!(workspaces.iter().any(|w| w.ends_with("path_deps")));
    for ws in &workspaces {
        let golden = fs::read_to_string(ws.with_extension("out")).unwrap();
        let (out, err) = golden.split_once("--- stderr\n").unwrap();
        let out_cq = tool.run(ws, &["expand", "--workspace", "--no-format"], &[]);
        let sites = |out: &str, err: &str| -> Vec<String> {
            let mut v: Vec<String> =
                out.lines().filter(|l| l.starts_with("// ")).chain(err.lines().filter(|l| l.trim_start().starts_with("--> "))).map(|l| l.trim().to_string()).collect();
            v.sort();
            v
        };
        assert_eq!(sites(&text(&out_cq.stdout), &text(&out_cq.stderr)), sites(out, err), "{}", ws.display());
    }

    // Help and usage errors, as cargo's subcommands give them.
    let out = tool.run(&fixture, &["--help"], &[]);
    assert_eq!(out.status.code(), Some(0));
    assert!(text(&out.stdout).contains("Usage: cargo quillet [OPTIONS] <COMMAND>"));
    let out = tool.run(&fixture, &["help", "check"], &[]);
    assert!(text(&out.stdout).contains("Usage: cargo quillet check [OPTIONS]"));
    for args in [vec!["chek"], vec!["check", "--bogus"], vec!["check", "--color", "sometimes"], vec!["check", "src"]] {
        let out = tool.run(&fixture, &args, &[]);
        assert_eq!(out.status.code(), Some(1), "{:?}", args);
        assert!(text(&out.stderr).starts_with("error: "), "{:?}: {}", args, text(&out.stderr));
    }
    // In cargo's words: a near miss gets a tip, and `--help` is pointed at.
    let help = "\n\nFor more information, try '--help'.\n";
    for (args, expected) in [
        (vec!["check", "--mesage-format=json"], format!("error: unexpected argument '--mesage-format' found\n\n  tip: a similar argument exists: '--message-format'\n\nUsage: cargo quillet check --message-format <FMT>{}", help)),
        (vec!["check", "--workspac"], format!("error: unexpected argument '--workspac' found\n\n  tip: a similar argument exists: '--workspace'\n\nUsage: cargo quillet check --workspace{}", help)),
        (vec!["check", "--no-format"], format!("error: unexpected argument '--no-format' found\n\nUsage: cargo quillet check [OPTIONS]{}", help)),
        (vec!["chek"], format!("error: unrecognized subcommand 'chek'\n\n  tip: a similar subcommand exists: 'check'\n\nUsage: cargo quillet [OPTIONS] <COMMAND>{}", help)),
        (vec!["check", "--message-format=shrt"], format!("error: invalid value 'shrt' for '--message-format <FMT>'\n  [possible values: human, short, json]\n\n  tip: a similar value exists: 'short'{}", help)),
        (vec!["check", "--features"], format!("error: a value is required for '--features <FEATURES>' but none was supplied{}", help)),
    ] {
        let out = tool.run(&fixture, &args, &[]);
        assert_eq!((text(&out.stderr), out.status.code()), (expected, Some(1)), "{:?}", args);
    }
    // `--message-format=short` as cargo passes it to rustc: one line each.
    let out = tool.run(&fixture, &["check", "-q", "--message-format=short"], &[]);
    assert_eq!(
        text(&out.stderr),
        "src/lib.rs:10:1: error: Missing doc comments\nerror: could not check `fixture` due to the errors above\n"
    );
    assert_eq!(out.status.code(), Some(101));

    warnings_are_counted_as_cargo_counts_them_and_denied_on_request(&tool);
    cfg_is_the_target_cfg_that_rustc_prints(&tool);
    manifests_cargo_refuses_give_cargos_errors(&tool);
}

/// The table of tests/manifests/run.py through the installed subcommand.
fn manifests_cargo_refuses_give_cargos_errors(tool: &Installed) {
    let script = Path::new(env!("CARGO_MANIFEST_DIR")).join("../tests/manifests/run.py");
    let Ok(out) = Command::new("python3").arg(&script).arg("--cargo-quillet").arg(tool.root.join("root/bin")).output() else {
        eprintln!("skip: no python3 for tests/manifests/run.py");
        return;
    };
    assert!(out.status.success(), "{}{}", text(&out.stdout), text(&out.stderr));
}

/// JSON text with every object's keys sorted, so that two writers' output
/// compares as text.
mod json {
    use std::iter::Peekable;
    use std::str::Chars;

    pub fn canonical(text: &str) -> Option<String> {
        let mut chars = text.chars().peekable();
        let out = value(&mut chars)?;
        skip_space(&mut chars);
        if chars.next().is_some() {
            return None;
        }
        Some(out)
    }

    fn skip_space(c: &mut Peekable<Chars>) {
        while c.peek().map_or(false, |c| c.is_whitespace()) {
            c.next();
        }
    }

    // Recursion is fine here: the test reads cargo's and the tool's shallow output.
    fn value(c: &mut Peekable<Chars>) -> Option<String> {
        skip_space(c);
        match *c.peek()? {
            '{' => {
                c.next();
                let mut members = Vec::new();
                loop {
                    skip_space(c);
                    if c.peek() == Some(&'}') && members.is_empty() {
                        c.next();
                        break;
                    }
                    let key = string(c)?;
                    skip_space(c);
                    if c.next()? != ':' {
                        return None;
                    }
                    members.push((key, value(c)?));
                    skip_space(c);
                    match c.next()? {
                        ',' => continue,
                        '}' => break,
                        _ => return None,
                    }
                }
                members.sort();
                let inner: Vec<String> = members.into_iter().map(|(k, v)| format!("{}:{}", k, v)).collect();
                Some(format!("{{{}}}", inner.join(",")))
            }
            '[' => {
                c.next();
                let mut items = Vec::new();
                loop {
                    skip_space(c);
                    if c.peek() == Some(&']') && items.is_empty() {
                        c.next();
                        break;
                    }
                    items.push(value(c)?);
                    skip_space(c);
                    match c.next()? {
                        ',' => continue,
                        ']' => break,
                        _ => return None,
                    }
                }
                Some(format!("[{}]", items.join(",")))
            }
            '"' => string(c),
            _ => {
                let mut word = String::new();
                while let Some(&ch) = c.peek() {
                    if ch == ',' || ch == '}' || ch == ']' || ch.is_whitespace() {
                        break;
                    }
                    word.push(ch);
                    c.next();
                }
                if word.is_empty() {
                    None
                } else {
                    Some(word)
                }
            }
        }
    }

    /// A string as written, escapes kept: both writers escape alike.
    fn string(c: &mut Peekable<Chars>) -> Option<String> {
        if c.next()? != '"' {
            return None;
        }
        let mut out = String::from('"');
        loop {
            let ch = c.next()?;
            out.push(ch);
            match ch {
                '"' => return Some(out),
                '\\' => out.push(c.next()?),
                _ => {}
            }
        }
    }
}

// Run by the test above, on its installation: installing is the slow part.
fn warnings_are_counted_as_cargo_counts_them_and_denied_on_request(tool: &Installed) {
    let dir = env::temp_dir().join(format!("cargo-quillet-warned-{}", std::process::id()));
    let _ = fs::remove_dir_all(&dir);
    fs::create_dir_all(dir.join("src")).unwrap();
    fs::write(dir.join("Cargo.toml"), "[package]\nname = \"warned\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n[workspace]\n")
        .unwrap();
    fs::write(dir.join("src/lib.rs"), "use quillet::Display;\n\n#[derive(Display)]\npub struct Silent;\n").unwrap();
    let warning = concat!(
        " --> src/lib.rs:4:12\n",
        "  |\n",
        "4 | pub struct Silent;\n",
        "  |            ^^^^^^ no doc comment and no `#[quillet(\"…\")]`\n",
        "  |\n",
        "  = help: add a doc comment (`/// …`) or `#[quillet(\"…\")]` to `Silent`: it becomes the message\n",
    );
    let title = "`Silent` gets no `Display` impl: it has no message\n";

    // A warning alone passes, and is counted.
    let out = tool.run(&dir, &["check", "-q"], &[]);
    assert_eq!(
        (text(&out.stderr), out.status.code()),
        (format!("warning: {}{}\nwarning: `warned` generated 1 warning\n", title, warning), Some(0))
    );

    // Under either spelling of the flag it is an error, and the run fails.
    for flag in [&["-D", "warnings"][..], &["-Dwarnings"], &["--deny-warnings"]] {
        let args: Vec<&str> = ["check", "-q"].iter().chain(flag).copied().collect();
        let out = tool.run(&dir, &args, &[]);
        let denied = format!(
            "error: {}{}  = note: `-D warnings` makes this warning an error\n\nerror: could not check `warned` due to the errors above\n",
            title, warning
        );
        assert_eq!((text(&out.stderr), out.status.code()), (denied, Some(101)), "{:?}", flag);
    }
    let out = tool.run(&dir, &["check", "-D", "everything"], &[]);
    assert_eq!(out.status.code(), Some(1));

    // In JSON, a warning-level message, and the build still succeeds.
    let out = tool.run(&dir, &["check", "-q", "--message-format=json"], &[]);
    let stdout = text(&out.stdout);
    assert!(stdout.contains("\"level\":\"warning\"") && stdout.ends_with("{\"reason\":\"build-finished\",\"success\":true}\n"), "{}", stdout);
    assert_eq!(out.status.code(), Some(0));
    let _ = fs::remove_dir_all(&dir);
}

/// Every value `rustc --print cfg` prints is evaluated as rustc does: for the
/// host, for `--target`, `CARGO_BUILD_TARGET` and `build.target`, and with
/// the cfgs that RUSTFLAGS and the configuration's rustflags set, as cargo
/// hands them to rustc.
fn cfg_is_the_target_cfg_that_rustc_prints(tool: &Installed) {
    let rustc = env::var("RUSTC").unwrap_or_else(|_| "rustc".to_string());
    let printed = |args: &[&str]| -> Vec<String> {
        let out = Command::new(&rustc).args(["--print", "cfg"]).args(args).output().expect("rustc runs");
        assert!(out.status.success(), "{}", text(&out.stderr));
        text(&out.stdout).lines().map(str::to_string).collect()
    };
    let other = "aarch64-unknown-linux-gnu";
    let (host, target, flagged) = (printed(&[]), printed(&["--target", other]), printed(&["--cfg", "quillet_flag"]));
    let mut values: Vec<&String> = host.iter().chain(&target).chain(&flagged).collect();
    values.sort();
    values.dedup();
    let dir = env::temp_dir().join(format!("cargo-quillet-cfg-{}", std::process::id()));
    let _ = fs::remove_dir_all(&dir);
    fs::create_dir_all(dir.join("src")).unwrap();
    fs::write(dir.join("Cargo.toml"), "[package]\nname = \"cfgs\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n[workspace]\n")
        .unwrap();
    let mut lib = String::from("use quillet::Display;\n#[derive(Display)]\npub enum Cfg {\n");
    for (i, v) in values.iter().enumerate() {
        lib += &format!("    /// {i}\n    #[cfg({v})] Kept{i},\n    /// {i}\n    #[cfg(not({v}))] Gone{i},\n");
    }
    fs::write(dir.join("src/lib.rs"), lib + "}\n").unwrap();
    let host_key = if cfg!(unix) { "cfg(unix)" } else { "cfg(windows)" };
    let by_cfg = format!("[target.'{host_key}']\nrustflags = [\"--cfg\", \"quillet_flag\"]\n");
    for (args, env, config, truth) in [
        (vec![], vec![], "", &host),
        (vec!["--target", other], vec![], "", &target),
        (vec![], vec![("CARGO_BUILD_TARGET", other)], "", &target),
        (vec![], vec![("RUSTFLAGS", "--cfg quillet_flag")], "", &flagged),
        (vec![], vec![("CARGO_ENCODED_RUSTFLAGS", "--cfg\x1fquillet_flag")], "", &flagged),
        (vec![], vec![], "[build]\nrustflags = \"--cfg quillet_flag\"\n", &flagged),
        (vec![], vec![], by_cfg.as_str(), &flagged),
        // RUSTFLAGS wins over the configuration, as cargo has it.
        (vec![], vec![("RUSTFLAGS", "")], "[build]\nrustflags = [\"--cfg\", \"quillet_flag\"]\n", &host),
        (vec![], vec![], &format!("[build]\ntarget = \"{other}\"\n"), &target),
    ] {
        let _ = fs::remove_dir_all(dir.join(".cargo"));
        if !config.is_empty() {
            fs::create_dir_all(dir.join(".cargo")).unwrap();
            fs::write(dir.join(".cargo/config.toml"), config).unwrap();
        }
        let all: Vec<&str> = ["expand", "-q", "--no-format"].into_iter().chain(args.iter().copied()).collect();
        let out = tool.run(&dir, &all, &env);
        assert_eq!(out.status.code(), Some(0), "{:?} {:?}: {}", args, env, text(&out.stderr));
        let code = text(&out.stdout);
        for (i, v) in values.iter().enumerate() {
            let (kept, gone) = (format!("Self::Kept{i} =>"), format!("Self::Gone{i} =>"));
            let holds = truth.contains(v);
            assert_eq!((code.contains(&kept), code.contains(&gone)), (holds, !holds), "{v} under {args:?} {env:?} {config}");
        }
    }
    let _ = fs::remove_dir_all(dir.join(".cargo"));
    let out = tool.run(&dir, &["check", "-q", "--target", "no-such-target"], &[]);
    assert_eq!(out.status.code(), Some(101));
    assert!(text(&out.stderr).ends_with("error: failed to run `rustc` to learn about target-specific information\n"), "{}", text(&out.stderr));
    let _ = fs::remove_dir_all(&dir);
}
