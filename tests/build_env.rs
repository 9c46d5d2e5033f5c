//! Builds a small crate that uses quillet under the build environments users
//! have (cross builds, compiler caches, CXXFLAGS meant for another target, a
//! broken AR), and checks which compiler ran, that the macro loads and works,
//! or that the failure names the tool and the variable.
//!
//! Logging shims named `g++`, `clang++`, `c++`, `ccache` and `sccache` go
//! first on PATH: each writes its command line to a log and runs the real
//! tool. The rows share one target directory and run one after another:
//! each row's variables make cargo rerun the build script.

// The stand-ins are shell scripts.
#![cfg(unix)]

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

enum Expect {
    /// The build works, the derived message prints, and the compile lines of
    /// the log start with each of these (a wrapper, then the compiler it ran).
    Builds { ran: &'static [&'static str] },
    /// The build fails, and its output says all of these.
    Fails { says: &'static [&'static str] },
}
use Expect::{Builds, Fails};

struct Row {
    name: &'static str,
    vars: Vec<(String, String)>,
    expect: Expect,
}

fn row(name: &'static str, vars: &[(&str, &str)], expect: Expect) -> Row {
    Row { name, vars: vars.iter().map(|(k, v)| (k.to_string(), v.to_string())).collect(), expect }
}

/// The compiler choice rows build at -O0: only which compiler runs matters.
const QUICK: (&str, &str) = ("CXXFLAGS", "-O0");

#[test]
fn builds_under_the_environments_users_have() {
    let setup = Setup::new("rows");
    let host = host_triple();
    let dash = format!("CXX_{}", host);
    let under = format!("CXX_{}", host.replace('-', "_"));
    let cross = "aarch64-linux-gnu-g++";
    let mut rows = vec![
        row("cross CXX, HOST_CXX=g++", &[("CXX", cross), ("HOST_CXX", "g++"), QUICK], Builds { ran: &["g++ "] }),
        row(
            "CXXFLAGS=-flto=full, HOST_CXXFLAGS=",
            &[("CXX", "g++"), ("CXXFLAGS", "-flto=full"), ("HOST_CXXFLAGS", "")],
            Builds { ran: &["g++ "] },
        ),
        row("CXX_<target>", &[(&dash, "clang++"), ("HOST_CXX", cross), ("CXX", cross), QUICK], Builds { ran: &["clang++ "] }),
        row("CXX_<target_>", &[(&under, "clang++"), ("HOST_CXX", cross), ("CXX", cross), QUICK], Builds { ran: &["clang++ "] }),
        row("CXX_<target> before CXX_<target_>", &[(&dash, "g++"), (&under, cross), QUICK], Builds { ran: &["g++ "] }),
        row("CXX=\"ccache g++\"", &[("CXX", "ccache g++"), QUICK], Builds { ran: &["ccache g++ ", "g++ "] }),
        row("CXX=\"sccache clang++\"", &[("CXX", "sccache clang++"), QUICK], Builds { ran: &["sccache clang++ ", "clang++ "] }),
        row("CXXFLAGS=-flto with g++", &[("CXX", "g++"), ("CXXFLAGS", "-flto")], Builds { ran: &["g++ "] }),
        row(
            "AR=/nonexistent/ar",
            &[("AR", "/nonexistent/ar"), QUICK],
            Fails { says: &["the archiver `/nonexistent/ar` (from AR) was not found", "set AR to a working archiver"] },
        ),
        row(
            "a compiler that does not exist",
            &[("HOST_CXX", "/nonexistent/g++")],
            Fails { says: &["the C++ compiler `/nonexistent/g++` (from HOST_CXX) was not found", "set HOST_CXX to"] },
        ),
        row(
            "flags the compiler refuses",
            &[("CXX", "g++"), ("HOST_CXXFLAGS", "-fno-such-flag")],
            Fails { says: &["the C++ compiler `g++` (from CXX) failed", "the flags from HOST_CXXFLAGS are `-fno-such-flag`"] },
        ),
    ];
    // The rows with a fake path to the proc macro: `sccache` stands in for the
    // real one that would run every rustc too.
    let sccache = setup.bin.join("sccache").display().to_string();
    rows.push(Row {
        name: "RUSTC_WRAPPER=sccache",
        vars: vec![("RUSTC_WRAPPER".to_string(), sccache), (QUICK.0.to_string(), QUICK.1.to_string())],
        expect: Builds { ran: &["sccache c++ ", "c++ "] },
    });
    rows.push(row(
        "a compiler for another machine, no HOST_CXX",
        &[("CXX", "fake-aarch64-g++"), QUICK],
        Fails { says: &["`fake-aarch64-g++` (from CXX) makes objects for another machine", "Set HOST_CXX to a compiler for", "for example HOST_CXX=c++"] },
    ));
    if which("icecc").is_none() {
        rows.push(row(
            "a wrapper that is not installed",
            &[("CXX", "icecc g++")],
            Fails { says: &["the compiler wrapper `icecc` (from CXX) was not found", "install it, or remove it from CXX"] },
        ));
    }
    setup.run_rows(&rows);
}

/// CI images often build with -Werror.
#[test]
fn builds_with_werror() {
    let setup = Setup::new("werror");
    setup.run_rows(&[row(
        "CXXFLAGS=\"-O3 -Wall -Wextra -Werror\" with g++",
        &[("CXX", "g++"), ("CXXFLAGS", "-O3 -Wall -Wextra -Werror")],
        Builds { ran: &["g++ "] },
    )]);
}

struct Setup {
    dir: PathBuf,
    bin: PathBuf,
    path: String,
    cargo: String,
}

const MAIN_RS: &str = r#"use quillet::Display;

/// Could not reach the host after {0} attempts
#[derive(Display)]
struct Unreachable(u32);

fn main() {
    println!("{}", Unreachable(3));
}
"#;

/// What the consumer prints when the macro expanded the message.
const PRINTED: &str = "Could not reach the host after 3 attempts";

impl Setup {
    fn new(name: &str) -> Setup {
        let dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join("build_env").join(name);
        // A stale target dir would hold builds with the same variables, and
        // cargo would not rerun the build script for them.
        let _ = fs::remove_dir_all(&dir);
        let consumer = dir.join("consumer");
        fs::create_dir_all(consumer.join("src")).unwrap();
        let quillet = env!("CARGO_MANIFEST_DIR").replace('\\', "/");
        fs::write(
            consumer.join("Cargo.toml"),
            format!(
                "[package]\nname = \"consumer\"\nversion = \"0.0.0\"\nedition = \"2021\"\n\n\
                 [dependencies]\nquillet = {{ path = \"{}\" }}\n\n[workspace]\n",
                quillet
            ),
        )
        .unwrap();
        fs::write(consumer.join("src").join("main.rs"), MAIN_RS).unwrap();

        let bin = dir.join("bin");
        fs::create_dir_all(&bin).unwrap();
        for compiler in ["g++", "clang++", "c++"] {
            let real = which(compiler).unwrap_or_else(|| panic!("`{}` is needed: install it (.ci/run does)", compiler));
            shim(&bin, compiler, &format!("exec '{}' \"$@\"", real.display()));
        }
        for wrapper in ["ccache", "sccache"] {
            shim(&bin, wrapper, "exec \"$@\"");
        }
        // Compiles for the host, then marks the object as aarch64 (ELF e_machine 183).
        let mark = "status=$?; while [ $# -gt 1 ]; do [ \"$1\" = -o ] && printf '\\267\\000' | \
                    dd of=\"$2\" bs=1 seek=18 conv=notrunc 2>/dev/null; shift; done; exit $status";
        shim(&bin, "fake-aarch64-g++", &format!("'{}' \"$@\"; {}", which("g++").unwrap().display(), mark));
        if which("aarch64-linux-gnu-g++").is_none() {
            shim(&bin, "aarch64-linux-gnu-g++", "echo 'the cross compiler ran for a host build' >&2; exit 1");
        }
        let path = env::join_paths(std::iter::once(bin.clone()).chain(env::split_paths(&env::var_os("PATH").unwrap())))
            .unwrap()
            .into_string()
            .unwrap();
        Setup { dir, bin, path, cargo: env::var("CARGO").unwrap_or_else(|_| "cargo".to_string()) }
    }

    fn run_rows(&self, rows: &[Row]) {
        let failures: Vec<String> = rows.iter().filter_map(|r| self.run(r).err().map(|e| format!("{}: {}", r.name, e))).collect();
        assert!(failures.is_empty(), "\n{}", failures.join("\n\n"));
    }

    fn run(&self, row: &Row) -> Result<(), String> {
        let log = self.dir.join("log");
        let _ = fs::remove_file(&log);
        let target_dir = self.dir.join("target");
        let mut command = Command::new(&self.cargo);
        command
            .args(["build", "--offline", "-j2", "--quiet", "--manifest-path"])
            .arg(self.dir.join("consumer").join("Cargo.toml"))
            .arg("--target-dir")
            .arg(&target_dir);
        // Only the row's variables: none of the outer build's.
        for (name, _) in env::vars() {
            let ours = ["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"]
                .iter()
                .any(|b| name == *b || name.starts_with(&format!("{}_", b)) || name == format!("HOST_{}", b));
            if ours || name == "RUSTC_WRAPPER" || name == "CARGO_TARGET_DIR" || name.starts_with("CARGO_BUILD_") {
                command.env_remove(&name);
            }
        }
        command.env("PATH", &self.path).env("QUILLET_TEST_LOG", &log).envs(row.vars.iter().cloned());
        let output = command.output().map_err(|e| format!("cargo: {}", e))?;
        let said = format!("{}{}", String::from_utf8_lossy(&output.stdout), String::from_utf8_lossy(&output.stderr));
        let logged = fs::read_to_string(&log).unwrap_or_default();
        let compiles: Vec<&str> = logged.lines().filter(|l| l.contains("quillet_core_0.cpp")).collect();
        match &row.expect {
            Fails { says } => {
                if output.status.success() {
                    return Err("built, but should have failed".to_string());
                }
                match says.iter().find(|s| !said.contains(*s)) {
                    Some(missing) => Err(format!("the output lacks `{}`:\n{}", missing, said)),
                    None => Ok(()),
                }
            }
            Builds { ran } => {
                if !output.status.success() {
                    return Err(format!("the build failed:\n{}", said));
                }
                for prefix in ran.iter() {
                    if !compiles.iter().any(|l| l.starts_with(prefix)) {
                        return Err(format!("no compile by `{}`; the log has:\n{}", prefix.trim(), compiles.join("\n")));
                    }
                }
                let exe = target_dir.join("debug").join(format!("consumer{}", env::consts::EXE_SUFFIX));
                let printed = Command::new(&exe).output().map_err(|e| format!("{}: {}", exe.display(), e))?;
                let printed = String::from_utf8_lossy(&printed.stdout);
                if printed.trim() != PRINTED {
                    return Err(format!("the consumer printed {:?}", printed));
                }
                Ok(())
            }
        }
    }
}

fn shim(bin: &Path, name: &str, then: &str) {
    let file = bin.join(name);
    fs::write(&file, format!("#!/bin/sh\necho \"{} $*\" >> \"$QUILLET_TEST_LOG\"\n{}\n", name, then)).unwrap();
    #[cfg(unix)]
    {
        use std::os::unix::fs::PermissionsExt;
        fs::set_permissions(&file, fs::Permissions::from_mode(0o755)).unwrap();
    }
}

fn which(program: &str) -> Option<PathBuf> {
    env::split_paths(&env::var_os("PATH")?).map(|d| d.join(program)).find(|p| p.is_file())
}

fn host_triple() -> String {
    let rustc = env::var("RUSTC").unwrap_or_else(|_| "rustc".to_string());
    let out = Command::new(rustc).arg("-vV").output().expect("rustc -vV");
    String::from_utf8_lossy(&out.stdout)
        .lines()
        .find_map(|l| l.strip_prefix("host: ").map(String::from))
        .expect("the host triple")
}
