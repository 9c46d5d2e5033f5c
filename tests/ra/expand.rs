// Items that expand cleanly. run.py hands each derive's input, as rustc's
// tokens for it, to rust-analyzer's proc-macro server, and compares the
// server's expansion with rustc's own expansion of this file.
#![allow(dead_code, unused_parens)]
use quillet::Display;
use token_dump::Dump;

/// Could not reach {host} on port {port}
#[derive(Display, Dump)]
pub struct Unreachable {
    host: String,
    pub(crate) port: u16,
}

/// Timed out after {0}s ({1:?})
#[derive(Display, Dump)]
struct Timeout(u64, Option<&'static str>);

/// {value} via {next:?} and {extra}
#[derive(Display, Dump)]
struct Wrapper<'a, T: Clone + ::std::fmt::Display + 'a, U, V, W: Fn(u8) -> [u8; 2], const N: usize>
where
    U: Default + core::fmt::Debug,
    [U; N]: Sized,
{
    callback: W,
    value: T,
    tag: &'a str,
    next: [U; N],
    extra: V,
}

/// Request failed
#[derive(Display, Dump)]
#[prefix_enum_doc_attributes]
enum RequestError<E> {
    /// refused
    Refused,
    /// timed out after {0}s at {1}
    Timeout(u64, E),
    /// bad status {code}
    Status { code: u16, r#type: &'static str },
}

#[derive(Display, Dump)]
enum Plain {
    #[quillet("  kept *as* written {0}")]
    One(u8),
    /** block {name} */
    Two { name: char },
    /// a "quoted" café	tab \ and {{braces}}
    Three,
}

#[derive(Display, Dump)]
#[quillet("from the attribute: {kind}")]
struct Attributed {
    r#type: u8,
    kind: u8,
}

/// first
/// second
#[derive(Display, Dump)]
#[ignore_extra_doc_attributes]
struct Ignored;

/// {0}
#[derive(Display, Dump)]
struct Deep(((((((((((((((((((((((((((((((((((((((((u8)))))))))))))))))))))))))))))))))))))))));

macro_rules! record {
    ($(#[$meta:meta])* $vis:vis struct $name:ident<$param:ident> { $($field:ident: $ty:ty),* }) => {
        $(#[$meta])*
        #[derive(Display, Dump)]
        $vis struct $name<$param> { $($field: $ty),* }
    };
}

record! {
    /// {left} and {right:?}
    pub struct Pair<T> { left: T, right: Option<[u8; 0x2]> }
}

macro_rules! with_message {
    ($message:literal, $name:ident, $field:ident, $ty:ty) => {
        #[doc = $message]
        #[derive(Display, Dump)]
        struct $name<'a> {
            $field: $ty,
        }
    };
}

with_message!("got {count:?} from a macro", FromMacro, count, &'a [u32; 3]);
