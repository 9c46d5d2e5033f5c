// args: --check -D warnings
// not-rustc: the tool's warnings as errors, which fail the run
use quillet::Display;

#[derive(Display)]
pub struct Silent;

/// Fine {0}, and {nope} is still reported
#[derive(Display)]
pub struct Fine(u8);

/// Displays {self}, which recurses
#[derive(Display)]
pub struct Looping;
