// args: --check
use quillet::Display;

/// Could not reach {host} after {attempts} attempts
#[derive(Display)]
pub struct Unreachable {
    host: String,
}

/// Only {0} and {1}
#[derive(Display)]
pub struct One(u8);

const LIMIT: u8 = 3;

/// Within {LIMIT} and {N}, but not {formatter:p}
#[derive(Display)]
pub struct Bounded<const N: usize>;

#[derive(Display)]
#[prefix_enum_doc_attributes]
/// Failed {reason}
pub enum Failure {
    /// at {x} and {y:?}
    Named { x: u8 },
    /// tuple {0} {2}
    Tuple(u8, u8),
    /**
     * block {zz}
     */
    Block,
    #[quillet("explicit {w}")]
    Explicit,
}

// A binding with a similar name turns the label into the compiler's help.
#[derive(Display)]
pub enum Near {
    /// case {HOST}, typo {hots}
    Host { host: String },
    /**
     * words {name_first}
     */
    Words { first_name: String },
    /// digits {01}
    Tuple(u8),
}
