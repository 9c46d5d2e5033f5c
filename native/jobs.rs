//! Several compiler processes side by side, never more than the job slots
//! cargo lets this build script use. Only the tool's build script compiles
//! this file (its sources make several units); the derive's build script
//! compiles one unit on the slot it already holds and does without it.
//!
//! As in `cc`: the first compile runs on the token cargo gave this script,
//! and each further compile that runs at the same time takes a token of its
//! own from cargo's jobserver, without waiting for one: a compile that finds
//! none waits for a running one to finish and takes its slot. A token goes
//! back to the pool as soon as no compile is left for it, and the script's
//! own token is never put in the pool, so cargo cannot lend it to another
//! crate while this script still has work.

use crate::cxx::Env;
use std::fs;
use std::io::{ErrorKind, Read, Write};
use std::process::{Command, Output, Stdio};
use std::sync::mpsc;
use std::thread;
use std::time::Duration;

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
