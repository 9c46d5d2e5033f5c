// args: --check --message-format=short
// One line a diagnostic, as rustc's `--error-format=short`: the main span's
// label follows the message, and notes and help are left out.
use quillet::Display;

/// Could not reach {host}
#[derive(Display)]
pub struct Unreachable;

/// Retried {tries} times
#[derive(Display)]
pub enum Retry {
    /// Gave up after {tries}
    GaveUp { tris: u32 },
}
