// args: --check
use quillet::Display;

// No message: no impl at all, and the error would come at a use site.
#[derive(Display)]
pub struct Silent {
    code: u8,
}

/// Helpers where they do nothing
#[derive(Display)]
#[prefix_enum_doc_attributes]
pub struct Flagged(#[quillet("a field's message")] u8, #[ignore_extra_doc_attributes] u8);

#[derive(Display)]
#[quillet("never read without the prefix flag")]
pub enum Event {
    /// named {a}
    #[prefix_enum_doc_attributes]
    Named { a: u8 },
    #[quillet("explicit {0}")]
    #[quillet("never read")]
    Tuple(u8),
}

/// Positions: {0}, {1} and {2}
#[derive(Display)]
pub struct Pair(u8, u8);

#[derive(Display)]
pub enum Shapes {
    /// named {0}
    Named { first: u8 },
    /// unit {0}
    Unit,
}
