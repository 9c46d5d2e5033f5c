// args: --check --message-format=json
use quillet::Display;

// `Self` names the type: a value only for a tuple or unit struct.
/// Braced {Self}
#[derive(Display)]
pub struct Braced {
    pub x: u8,
}

#[derive(Display)]
pub enum Choice {
    /// The enum {Self}
    One,
}

/// Empty braces {Self}
#[derive(Display)]
pub struct Empty {}
