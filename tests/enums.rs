//! Enums derive `Display`: one arm per variant, with the enum's own message
//! as a prefix under `#[prefix_enum_doc_attributes]`.
#![deny(warnings)]

use quillet::Display;
use std::fmt;

#[derive(Display)]
enum FetchError<E> {
    /// Timed out after {0}s
    Timeout(u64),
    /// {method} {url} answered {status:>3}
    Status { method: &'static str, url: String, status: u16 },
    /// Connection refused
    Refused,
    /// Transport: {0}
    Transport(E),
    /// {{{0:?}}} was not valid
    Invalid(Vec<u8>),
    /// Only {1}
    Sparse(u8, u8, u8),
}

#[test]
fn a_realistic_error_enum() {
    type E = FetchError<std::io::Error>;
    assert_eq!(E::Timeout(30).to_string(), "Timed out after 30s");
    let s = E::Status { method: "GET", url: "/x".into(), status: 7 };
    assert_eq!(s.to_string(), "GET /x answered   7");
    assert_eq!(E::Refused.to_string(), "Connection refused");
    let io = std::io::Error::new(std::io::ErrorKind::Other, "boom");
    assert_eq!(E::Transport(io).to_string(), "Transport: boom");
    assert_eq!(E::Invalid(vec![1, 2]).to_string(), "{[1, 2]} was not valid");
    assert_eq!(E::Sparse(1, 2, 3).to_string(), "Only 2");
}

#[derive(Display, Clone, Copy)]
#[allow(dead_code)]
enum Level {
    /// low
    Low = 1,
    /// high
    High = 10,
}

#[test]
fn discriminants_stay_out_of_the_arms() {
    assert_eq!(Level::High.to_string(), "high");
    assert_eq!(Level::High as i32, 10);
    assert_eq!(Level::Low.to_string(), "low");
}

/// Failure
#[derive(Display)]
#[prefix_enum_doc_attributes]
enum Prefixed {
    /// Timed out after {0}s
    Timeout(u32),
    /// Code {code}
    Code { code: i8 },
}

/// Failed on {0}
#[derive(Display)]
#[prefix_enum_doc_attributes]
enum PrefixArgs {
    /// first
    First(u8),
    /// second {0}
    Second(u8),
}

#[test]
fn the_enum_message_as_a_prefix() {
    assert_eq!(Prefixed::Timeout(5).to_string(), "Failure: Timed out after 5s");
    assert_eq!(Prefixed::Code { code: -1 }.to_string(), "Failure: Code -1");
    // The prefix's arguments are bound in every arm.
    assert_eq!(PrefixArgs::First(1).to_string(), "Failed on 1: first");
    assert_eq!(PrefixArgs::Second(2).to_string(), "Failed on 2: second 2");
}

/// Not a prefix without the attribute
/// and never read, so two lines are fine
#[derive(Display)]
enum NoPrefix {
    /// plain
    Plain,
}

/// The enum's message
#[derive(Display)]
enum FlagsOnVariants {
    /// the variant's message
    #[prefix_enum_doc_attributes]
    A,
}

#[test]
fn flags_come_from_the_enum_only() {
    assert_eq!(NoPrefix::Plain.to_string(), "plain");
    assert_eq!(FlagsOnVariants::A.to_string(), "the variant's message");
}

#[derive(Display)]
#[allow(dead_code)]
enum Never {}

/// Empty, with a message nobody reads
#[derive(Display)]
#[prefix_enum_doc_attributes]
#[allow(dead_code)]
enum NeverPrefixed {}

#[derive(Display)]
#[prefix_enum_doc_attributes]
#[allow(dead_code)]
enum NeverWithoutMessage<const N: usize> {}

fn assert_display<T: fmt::Display>() {}

#[test]
fn empty_enums_compile() {
    assert_display::<Never>();
    assert_display::<NeverPrefixed>();
    assert_display::<NeverWithoutMessage<3>>();
}

#[derive(Display)]
enum Hygiene {
    /// {formatter}/{type}
    Fields { formatter: u8, r#type: u8 },
}

#[test]
fn formatter_and_keyword_fields_in_variants() {
    assert_eq!(Hygiene::Fields { formatter: 1, r#type: 2 }.to_string(), "1/2");
}
