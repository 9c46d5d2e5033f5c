//! Messages that the shorthand leaves as written: `write!` reads them on its
//! own terms, and fills each name by capturing the field's binding. Only
//! newer compilers capture from a macro's format string, so the check of the
//! oldest supported Rust leaves this file out.

use quillet::Display;

/// {x} and {é} read as written
#[derive(Display)]
struct Unreduced {
    x: u8,
    é: u8,
}

#[test]
fn an_unreadable_placeholder_leaves_the_message_unreduced() {
    // `{é}` is no shorthand (not ASCII), so the whole text reaches `write!`
    // as it was written, and the compiler's own inline arguments fill both.
    assert_eq!(Unreduced { x: 1, é: 2 }.to_string(), "1 and 2 read as written");
}

// Names that begin in ASCII and go on past it: the shorthand must not read
// only their ASCII head.
/// size {größe}
#[derive(Display)]
struct Size {
    größe: u32,
}

/// at {café} with {naïve:?} and {x}
#[derive(Display)]
struct Cafe {
    café: &'static str,
    naïve: bool,
    x: u8,
}

#[test]
fn a_name_that_goes_on_past_ascii_leaves_the_message_unreduced() {
    assert_eq!(Size { größe: 3 }.to_string(), "size 3");
    assert_eq!(Cafe { café: "noon", naïve: true, x: 1 }.to_string(), "at noon with true and 1");
}
