// args: --check
use quillet::Display;

// The compiler reports the derives' errors in source order, whatever
// breaks each; the lints, the tool's warnings among them, follow the
// errors, each file's in source order too.
/// {r#type}
#[derive(Display)]
pub struct Raw {
    r#type: u8,
}

#[derive(Display)]
pub enum Empty {
    Nothing,
}

#[derive(Display)]
pub struct Field {
    #[quillet("x")]
    pub x: u8,
}

/// one
/// two
#[derive(Display)]
pub struct Lines;

#[derive(Display)]
pub enum Partly {
    /// has one
    First,
    Second,
}
