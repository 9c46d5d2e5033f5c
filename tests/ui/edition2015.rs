// edition: 2015
// A 2015 crate resolves `::core` in the crate root; the derive's errors must
// still reach the user with their own message, at the same carets.
extern crate quillet;
use quillet::Display;

/// Both views of one word
#[derive(Display)]
pub union Documented {
    int: u32,
}

#[derive(Display)]
pub enum NoMessages {
    First,
    Second,
}

#[derive(Display)]
pub enum OneMissing {
    /// documented
    First,
    Second,
}

/// Fine in 2015 as well: {0} and {1}
#[derive(Display)]
pub struct Pair(pub u8, pub u8);
