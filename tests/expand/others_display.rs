// not-rustc: derive_more and strum are not built here
// A bare `Display` imported from another crate is that crate's derive.
use derive_more::Display;

/// {nope} is not ours to report
#[derive(Display)]
pub struct Theirs;

/// Ours by its path {0}
#[derive(quillet::Display)]
pub struct Ours(u8);
