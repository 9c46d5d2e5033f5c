// Items whose derive fails. Each `// ra:` line says what rust-analyzer's
// proc-macro server must answer for the item after it: `error MESSAGE`, the
// derive's compile_error! over the whole item (`error MESSAGE | over NAME`:
// over the variant NAME), or `panic MESSAGE`, the server's panic reply.
#![allow(dead_code)]
use quillet::Display;
use token_dump::Dump;

// ra: error Unions are not supported
/// Both views of one word
#[derive(Display, Dump)]
pub union Word {
    int: u32,
    float: f32,
}

// ra: error missing doc comment | over Unknown
#[derive(Display, Dump)]
enum Partly {
    /// timed out
    Timeout,
    Unknown(u8),
}

// ra: error Missing doc comments
#[derive(Display, Dump)]
enum Bare {
    One,
    Two,
}

// ra: panic Multi-line comments are disabled by default by quillet. Please consider using block doc comments (/** */) or adding the #[ignore_extra_doc_attributes] attribute to your type next to the derive.
/// First line
/// second line
#[derive(Display, Dump)]
pub struct TwoLines;

// ra: panic not implemented
#[doc(hidden)]
#[derive(Display, Dump)]
pub struct Hidden;

// ra: panic Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the attribute or add a doc comment to the enum itself.
#[derive(Display, Dump)]
#[prefix_enum_doc_attributes]
enum Unprefixed {
    /// one
    One,
}

// ra: panic #[quillet("foo")] must contain string arguments: Error("expected string literal")
#[derive(Display, Dump)]
#[quillet(x)]
pub struct NotALiteral;
