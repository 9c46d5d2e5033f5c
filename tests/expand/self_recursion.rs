// args: --check
use quillet::Display;

// The message displays the value with the impl that writes it: each of
// these overflows the stack the first time it is shown.
/// I am {self}
#[derive(Display)]
pub struct Mirror;

/// {self:>8}
#[derive(Display)]
pub struct Padded;

/// {self:#}, the alternate form, is still `Display`
#[derive(Display)]
pub struct Alternate;

/// The unit {Self}
#[derive(Display)]
pub struct Named;

#[derive(Display)]
pub enum Kind {
    /// kind {self}
    Looping,
    /// plain
    Plain,
}

// Another trait, or a field, formats something else: no warning.
/// {self:?} {Self:?}
#[derive(Display, Debug)]
pub struct Debugged;

/// at {self:p}
#[derive(Display)]
pub struct Pointer;

/// {0}
#[derive(Display)]
pub struct Field(u8);
