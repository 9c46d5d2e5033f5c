//! The tool's part of the build, which only the tool's build script
//! compiles: several units side by side, never more than the job slots cargo
//! lets this build script use, a group of hot sources at a level of its own,
//! and the C++ runtime linked. The derive's build script compiles one unit
//! on the slot it already holds (`cxx::build`) and does without this file.
//!
//! As in `cc`: the first compile runs on the token cargo gave this script,
//! and each further compile that runs at the same time takes a token of its
//! own from cargo's jobserver, without waiting for one: a compile that finds
//! none waits for a running one to finish and takes its slot. A token goes
//! back to the pool as soon as no compile is left for it, and the script's
//! own token is never put in the pool, so cargo cannot lend it to another
//! crate while this script still has work.

#![allow(dead_code)] // The tests use other parts of this file than the tool's build script.

use crate::cxx::{lookup, Compiler, Env, Failure, Library, Tool};
use std::fs;
use std::io::{ErrorKind, Read, Write};
use std::path::{Path, PathBuf};
use std::process::{Command, Output, Stdio};
use std::sync::mpsc;
use std::thread;
use std::time::Duration;

/// Sources of a library that its program spends its time in: compiled at
/// their own optimisation level, in units of their own, while the rest of
/// the library is compiled at the library's (cheaper) level.
pub struct Hot<'a> {
    pub sources: Vec<PathBuf>,
    pub opt_level: &'a str,
    pub max_units: usize,
}

/// Compiles the library in at most `max_units` unity units (each
/// `#include`s its share of the sources) and `hot` in at most
/// `hot.max_units` of its own, side by side within the job slots; prints
/// the `cargo:` lines that link it and the C++ runtime its sources use.
pub fn build(lib: &Library, max_units: usize, hot: &Hot, env: Env) -> Result<(), Failure> {
    let compiler = Compiler::find(env);
    let slots = env("NUM_JOBS").and_then(|j| j.trim().parse::<usize>().ok()).unwrap_or(1);
    let mut commands = Vec::new();
    let mut lines = Vec::new();
    // Each group has at least one unit of its own, since a unit compiles at
    // one level; the hot group only when it has sources.
    let groups = [(lib.sources, lib.opt_level, max_units), (&hot.sources[..], hot.opt_level, hot.max_units)];
    for (g, (sources, opt_level, max_units)) in groups.iter().enumerate() {
        if g > 0 && sources.is_empty() {
            continue;
        }
        let n = (*max_units).min(slots).min(sources.len()).max(1);
        for k in 0..n {
            let share: Vec<PathBuf> = sources.iter().skip(k).step_by(n).cloned().collect();
            let command = compiler.unit(lib, commands.len(), &share, opt_level)?;
            lines.push(format!("{:?}", command));
            commands.push(command);
        }
    }
    for (result, line) in run_jobs(commands, env).into_iter().zip(&lines) {
        match result {
            Ok(output) if output.status.success() => {}
            result => return Err(compiler.compile_failure(line, result)),
        }
    }
    compiler.finish(lib, env, lines.len())?;
    if let Some(runtime) = cxx_runtime(env, &compiler.target, &compiler.host, &compiler.tool, &compiler.user_flags) {
        println!("cargo:rustc-link-lib=dylib={}", runtime);
    }
    Ok(())
}

/// The C++ runtime to link: `CXXSTDLIB` (empty means none), else what the
/// platform's compiler links by default.
pub fn cxx_runtime(env: Env, target: &str, host: &str, tool: &Tool, user_flags: &[String]) -> Option<String> {
    if let Some(found) = lookup(env, "CXXSTDLIB", target, host) {
        let value = found.value.trim();
        return if value.is_empty() { None } else { Some(value.to_string()) };
    }
    let libcxx = user_flags.iter().chain(&tool.args).any(|f| f == "-stdlib=libc++");
    if target.contains("msvc") {
        None
    } else if libcxx || target.contains("apple") || target.contains("freebsd") || target.contains("openbsd") {
        Some("c++".to_string())
    } else if target.contains("android") {
        Some("c++_shared".to_string())
    } else {
        Some("stdc++".to_string())
    }
}

/// `rerun-if-changed` for every file under `dir`, walked without recursion.
pub fn rerun_if_any_changed(dir: &Path) {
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

/// How cargo's jobserver is reached, from `CARGO_MAKEFLAGS`.
#[derive(Debug, PartialEq)]
pub enum JobserverAuth {
    Fds(i32, i32),
    Fifo(String),
}

pub fn parse_makeflags(flags: &str) -> Option<JobserverAuth> {
    // The last one counts; make writes both spellings.
    let value = flags
        .split_whitespace()
        .filter_map(|w| w.strip_prefix("--jobserver-auth=").or_else(|| w.strip_prefix("--jobserver-fds=")))
        .next_back()?;
    if let Some(path) = value.strip_prefix("fifo:") {
        return Some(JobserverAuth::Fifo(path.to_string()));
    }
    let mut fds = value.splitn(2, ',');
    let read = fds.next()?.parse().ok()?;
    let write = fds.next()?.parse().ok()?;
    if read < 0 || write < 0 {
        return None;
    }
    Some(JobserverAuth::Fds(read, write))
}

/// A token pipe; each byte read is a slot, written back when done. `read`
/// never blocks: a script that waited on it could not notice that its own
/// compiles had finished, and one that gave up a blocked read by exiting
/// could lose a token that arrived at that moment.
struct Jobserver {
    read: fs::File,
    write: fs::File,
}

/// O_NONBLOCK, where its value is known.
#[cfg(all(target_os = "linux", not(any(target_arch = "mips", target_arch = "mips64", target_arch = "sparc64"))))]
const O_NONBLOCK: Option<i32> = Some(0o4000);
#[cfg(any(target_os = "macos", target_os = "ios", target_os = "freebsd", target_os = "netbsd", target_os = "openbsd", target_os = "dragonfly"))]
const O_NONBLOCK: Option<i32> = Some(4);
#[cfg(not(any(
    all(target_os = "linux", not(any(target_arch = "mips", target_arch = "mips64", target_arch = "sparc64"))),
    target_os = "macos",
    target_os = "ios",
    target_os = "freebsd",
    target_os = "netbsd",
    target_os = "openbsd",
    target_os = "dragonfly"
)))]
const O_NONBLOCK: Option<i32> = None;

#[cfg(unix)]
fn open_jobserver(auth: JobserverAuth) -> Option<Jobserver> {
    use std::os::unix::fs::{FileTypeExt, OpenOptionsExt};
    let nonblocking = O_NONBLOCK?;
    let open = |path: &str, write: bool| {
        fs::OpenOptions::new().read(true).write(write).custom_flags(nonblocking).open(path).ok()
    };
    match auth {
        JobserverAuth::Fifo(path) => {
            let file = open(&path, true)?;
            Some(Jobserver { read: file.try_clone().ok()?, write: file })
        }
        // Only Linux opens an inherited pipe afresh through /dev/fd, as a
        // file description of our own that can be non-blocking without
        // changing cargo's; elsewhere opening it would share cargo's.
        JobserverAuth::Fds(r, w) if cfg!(target_os = "linux") => {
            // Only descriptors that are pipes: a stale CARGO_MAKEFLAGS may
            // name descriptors this process does not have, or other files.
            let pipe = |fd: i32| {
                let path = format!("/dev/fd/{}", fd);
                fs::metadata(&path).ok().filter(|m| m.file_type().is_fifo()).map(|_| path)
            };
            let (r, w) = (pipe(r)?, pipe(w)?);
            Some(Jobserver { read: open(&r, false)?, write: fs::OpenOptions::new().write(true).open(w).ok()? })
        }
        JobserverAuth::Fds(..) => None,
    }
}

#[cfg(not(unix))]
fn open_jobserver(_: JobserverAuth) -> Option<Jobserver> {
    None // Cargo's jobserver is a named semaphore there.
}

impl Jobserver {
    /// A token if one is free now.
    fn try_acquire(&self) -> bool {
        let mut byte = [0u8; 1];
        loop {
            match (&self.read).read(&mut byte) {
                Ok(1) => return true,
                Err(e) if e.kind() == ErrorKind::Interrupted => continue,
                _ => return false,
            }
        }
    }
    fn release(&self) {
        let _ = (&self.write).write_all(b"+");
    }
}

/// Runs the commands, as many at once as cargo's job slots allow, and
/// returns their outputs in the commands' order. With a jobserver this
/// script cannot take tokens from without blocking, or with NUM_JOBS=1,
/// they run one after another on the script's own slot; with no jobserver
/// at all (run by hand), NUM_JOBS bounds them.
pub fn run_jobs(commands: Vec<Command>, env: Env) -> Vec<std::io::Result<Output>> {
    let count = commands.len();
    let slots: usize = env("NUM_JOBS").and_then(|j| j.trim().parse().ok()).unwrap_or(1).max(1);
    let makeflags = if count > 1 && slots > 1 { env("CARGO_MAKEFLAGS") } else { None };
    let auth = makeflags.as_deref().and_then(parse_makeflags);
    let (server, slots) = match auth {
        Some(auth) => match open_jobserver(auth) {
            Some(server) => (Some(server), count),
            None => (None, 1),
        },
        None => (None, slots),
    };

    let (done, finished) = mpsc::channel();
    let start = |(i, mut command): (usize, Command)| {
        let done = done.clone();
        thread::spawn(move || {
            command.stdout(Stdio::piped()).stderr(Stdio::piped());
            let _ = done.send((i, command.output()));
        });
    };
    let mut results: Vec<Option<std::io::Result<Output>>> = (0..count).map(|_| None).collect();
    let mut waiting = commands.into_iter().enumerate();
    let mut next = waiting.next();
    // Compiles running, and the tokens taken for them: the script's own slot
    // runs one more than that.
    let (mut running, mut tokens) = (0usize, 0usize);
    loop {
        while let Some(job) = next.take() {
            let free = match &server {
                Some(server) => running <= tokens || (server.try_acquire() && { tokens += 1; true }),
                None => running < slots,
            };
            if !free {
                next = Some(job);
                break;
            }
            start(job);
            running += 1;
            next = waiting.next();
        }
        if next.is_none() {
            while tokens > running.saturating_sub(1) {
                if let Some(server) = &server {
                    server.release();
                }
                tokens -= 1;
            }
        }
        if running == 0 {
            break;
        }
        // While compiles wait for a slot, look for a free token now and then.
        let finished = if next.is_some() && server.is_some() {
            match finished.recv_timeout(Duration::from_millis(20)) {
                Ok(f) => f,
                Err(mpsc::RecvTimeoutError::Timeout) => continue,
                Err(mpsc::RecvTimeoutError::Disconnected) => break,
            }
        } else {
            match finished.recv() {
                Ok(f) => f,
                Err(_) => break,
            }
        };
        results[finished.0] = Some(finished.1);
        running -= 1;
    }
    if let Some(server) = &server {
        for _ in 0..tokens {
            server.release();
        }
    }
    results
        .into_iter()
        .map(|r| r.unwrap_or_else(|| Err(std::io::Error::new(ErrorKind::Other, "the compile did not finish"))))
        .collect()
}
