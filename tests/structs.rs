//! Structs of every shape derive `Display` and print their doc comments.
// An empty doc comment is one of the cases.
#![allow(clippy::empty_docs)]

use quillet::Display;
use std::fmt;

/// Hello {name}
#[derive(Display)]
struct Greeting {
    name: &'static str,
}

/// Point at ({0}, {1})
#[derive(Display)]
struct Point(i32, i32);

/// Nothing to see
#[derive(Display)]
struct Unit;

/// Empty braces
#[derive(Display)]
struct EmptyBraces {}

/// Empty parens
#[derive(Display)]
struct EmptyParens();

#[test]
fn the_three_shapes() {
    assert_eq!(Greeting { name: "world" }.to_string(), "Hello world");
    assert_eq!(Point(3, -4).to_string(), "Point at (3, -4)");
    assert_eq!(Unit.to_string(), "Nothing to see");
    assert_eq!(EmptyBraces {}.to_string(), "Empty braces");
    assert_eq!(EmptyParens().to_string(), "Empty parens");
}

/// {id:>5}|{ratio:.2}|{id:#x}|{label:?}|{{literal}}|{{{id}}}
#[derive(Display)]
struct Specs {
    id: u32,
    ratio: f64,
    label: &'static str,
}

/// only {1} of three
#[derive(Display)]
#[deny(unused_variables)]
struct Sparse(u8, u8, u8);

/// positional {0} then {0:?} again
#[derive(Display)]
struct Repeated(&'static str);

#[test]
fn format_specs_and_escapes() {
    let s = Specs { id: 42, ratio: 1.0 / 3.0, label: "x\"y" };
    assert_eq!(s.to_string(), r#"   42|0.33|0x2a|"x\"y"|{literal}|{42}"#);
    assert_eq!(Sparse(1, 2, 3).to_string(), "only 2 of three");
    assert_eq!(Repeated("a").to_string(), "positional a then \"a\" again");
}

/**
 * Block comment for {code}
 */
#[derive(Display)]
struct Block {
    code: u16,
}

/** Stars **stay** in the middle */
#[derive(Display)]
struct Stars;

///
#[derive(Display)]
struct EmptyDoc;

/// This line is the message
/// and this one is ignored
#[derive(Display)]
#[ignore_extra_doc_attributes]
struct FirstLineOnly;

/// Not this
#[derive(Display)]
#[quillet("explicit {0} [with] {{braces}}")]
struct Explicit(u8);

#[derive(Display)]
#[quillet["  kept *as* written\n"]]
struct Verbatim;

#[derive(Display)]
#[quillet{r#"raw "quoted" {0}"#}]
struct RawExplicit(char);

#[test]
fn where_the_message_comes_from() {
    assert_eq!(Block { code: 404 }.to_string(), "Block comment for 404");
    assert_eq!(Stars.to_string(), "Stars **stay** in the middle");
    assert_eq!(EmptyDoc.to_string(), "");
    assert_eq!(FirstLineOnly.to_string(), "This line is the message");
    assert_eq!(Explicit(7).to_string(), "explicit 7 [with] {braces}");
    assert_eq!(Verbatim.to_string(), "  kept *as* written\n");
    assert_eq!(RawExplicit('z').to_string(), "raw \"quoted\" z");
}

/// Wrapped {0}
#[derive(Display)]
struct Wrapper<T>(T);

/// Pair {a} {b:?}
#[derive(Display)]
struct Pair<'a, A, B: fmt::Debug>
where
    A: 'a,
{
    a: &'a A,
    b: B,
}

/// Sized or not: {0}
#[derive(Display)]
struct Unsized<'a, T: ?Sized + fmt::Display>(&'a T);

/// Const {0:?}
#[derive(Display)]
struct Array<T: fmt::Debug, const N: usize = 3>([T; N]);

/// Defaulted {0}
#[derive(Display)]
struct Defaulted<T = u8>(T);

/// Converted {0:?}
#[derive(Display)]
struct Converted<F>(F)
where
    F: Into<(u8, [u16; 2])> + Copy + fmt::Debug;

#[test]
fn generics_gain_the_display_bound() {
    assert_eq!(Wrapper(5).to_string(), "Wrapped 5");
    assert_eq!(Wrapper("s").to_string(), "Wrapped s");
    assert_eq!(Pair { a: &1, b: 2 }.to_string(), "Pair 1 2");
    assert_eq!(Unsized::<str>("dst").to_string(), "Sized or not: dst");
    assert_eq!(Array([1, 2]).to_string(), "Const [1, 2]");
    assert_eq!(Defaulted(9u8).to_string(), "Defaulted 9");
    // The where clause's groups come back as the input's own trees.
    assert_eq!(Converted((1u8, [2u16, 3])).to_string(), "Converted (1, [2, 3])");
}

struct NotDisplay;

/// Only a Debug bound
#[derive(Display)]
struct DebugBound<T: fmt::Debug>(T);

#[test]
fn a_bounded_parameter_gets_no_display_bound() {
    // `NotDisplay` has no Display: this compiles only if no bound was added.
    #[derive(Debug)]
    struct OnlyDebug;
    assert_eq!(DebugBound(OnlyDebug).to_string(), "Only a Debug bound");
    let _ = NotDisplay;
}

#[allow(dead_code)]
#[derive(Display)]
struct NoMessage<T>(T);

// A struct without a message gets no impl at all: if it had one, this impl
// would conflict with it.
impl<T> fmt::Display for NoMessage<T> {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("hand-written")
    }
}

#[test]
fn no_message_means_no_impl() {
    assert_eq!(NoMessage(NotDisplay).to_string(), "hand-written");
}

/// {formatter} and {name}
#[derive(Display)]
struct Hygiene {
    formatter: u8,
    name: u8,
}

/// The {type}
#[derive(Display)]
struct Keywords {
    r#type: &'static str,
}

/// {type} {match} {async}
#[derive(Display)]
struct MoreKeywords {
    r#type: u8,
    r#match: u8,
    r#async: u8,
}

#[test]
fn a_field_named_formatter_and_keyword_fields() {
    assert_eq!(Hygiene { formatter: 1, name: 2 }.to_string(), "1 and 2");
    assert_eq!(MoreKeywords { r#type: 1, r#match: 2, r#async: 3 }.to_string(), "1 2 3");
    assert_eq!(Keywords { r#type: "kind" }.to_string(), "The kind");
}

// The UI fixtures that must compile cleanly, run: what they print.
mod formatter_field {
    include!("ui/formatter_field.rs");

    pub fn printed() -> String {
        render(&Report { formatter: "ann".to_string() }, &Event::Report { formatter: "bo".to_string() })
    }
}
mod keyword_field {
    include!("ui/keyword_field.rs");

    pub fn printed() -> String {
        let token = Token { r#type: "`)`".to_string() };
        render(&token, &Event::Token { r#type: "`;`".to_string(), r#match: 3 })
    }
}

#[test]
fn fields_named_formatter_or_a_keyword_print_their_values() {
    assert_eq!(formatter_field::printed(), "Written by ann Written by bo");
    assert_eq!(keyword_field::printed(), "Unexpected `)` Unexpected `;` after 3");
}
