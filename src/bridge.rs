//! Carries tokens to the C++ core and back in its byte form (see
//! `core/syntax/wire.h`). Both directions walk with an explicit stack, so
//! deep nesting cannot overflow the compiler's stack.

use proc_macro::{token_stream, Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fmt;
use std::os::raw::c_int;

extern "C" {
    fn quillet_derive(input: *const u8, input_len: usize, out: *mut *mut u8, out_len: *mut usize) -> c_int;
    fn quillet_free(buffer: *mut u8, len: usize);
}

// The wire's record tags (core/syntax/wire.h).
const TAG_IDENT: u8 = 0;
const TAG_PUNCT: u8 = 1;
/// In the input a literal verbatim; in the output a string literal made from
/// its value.
const TAG_LITERAL: u8 = 2;
const TAG_OPEN: u8 = 3;
const TAG_CLOSE: u8 = 4;
const TAG_PARSED_LITERAL: u8 = 5;
const TAG_INPUT_TOKEN: u8 = 6;
const TAG_DERIVED_SPAN: u8 = 7;
// Delimiters on the wire.
const PARENTHESIS: u8 = 0;
const BRACKET: u8 = 1;
const BRACE: u8 = 2;
const NONE: u8 = 3;

const CALL_SITE: u32 = 0xFFFF_FFFF;
const MIXED_SITE: u32 = 0xFFFF_FFFE;
/// Span ids from here up are the output's derived spans, in record order.
const FIRST_DERIVED: u32 = 0x8000_0000;

/// The input's spans by id, each with where its token is kept if the output
/// may hand it back as it is: identifiers, literals and groups (with their
/// contents). Puncts are as cheap to make again.
pub(crate) struct Inputs {
    spans: Vec<(Span, u32)>,
    kept: Vec<TokenTree>,
}

const NOT_KEPT: u32 = u32::MAX;

pub fn expand(input: TokenStream) -> TokenStream {
    let (bytes, inputs) = encode(input);
    let output = call_core(&bytes);
    decode(output.bytes(), &inputs)
}

/// Runs the core on an encoded input; its panics become ours.
pub(crate) fn call_core(bytes: &[u8]) -> CoreBuffer {
    let mut out: *mut u8 = std::ptr::null_mut();
    let mut out_len: usize = 0;
    // SAFETY: the core reads exactly `bytes.len()` bytes, and on return `out`
    // is null or a buffer of `out_len` bytes that we own until released.
    let status = unsafe { quillet_derive(bytes.as_ptr(), bytes.len(), &mut out, &mut out_len) };
    if out.is_null() {
        panic!("quillet: out of memory");
    }
    let buffer = CoreBuffer { ptr: out, len: out_len };
    match status {
        0 => buffer,
        // The message is formatted into the panic's payload before the
        // unwinding starts, and the unwinding releases the buffer.
        1 => panic!("{}", String::from_utf8_lossy(buffer.bytes())),
        _ => panic!("quillet: out of memory"),
    }
}

/// A buffer of the core's, released however we leave (a panic included).
pub(crate) struct CoreBuffer {
    ptr: *mut u8,
    len: usize,
}

impl CoreBuffer {
    pub(crate) fn bytes(&self) -> &[u8] {
        // SAFETY: the core handed over `len` initialised bytes at `ptr`.
        unsafe { std::slice::from_raw_parts(self.ptr, self.len) }
    }
}

impl Drop for CoreBuffer {
    fn drop(&mut self) {
        // SAFETY: `ptr` came from `quillet_derive` and is released once.
        unsafe { quillet_free(self.ptr, self.len) }
    }
}

/// Appends a length-prefixed text written by `Display`, straight into the
/// buffer: no `String` per token. Returns where the text starts.
fn put_display(bytes: &mut Vec<u8>, value: &dyn fmt::Display) -> usize {
    bytes.push(0);
    bytes.push(0);
    bytes.push(0);
    bytes.push(0);
    let start = bytes.len();
    // Writing into a `Vec` cannot fail.
    let _ = fmt::write(&mut Sink(bytes), format_args!("{}", value));
    patch_len(bytes, start);
    start
}

/// Writes the length of the text from `start` to the end into the four
/// bytes before `start`.
fn patch_len(bytes: &mut Vec<u8>, start: usize) {
    let len = bytes.len() - start;
    let b = bytes.as_mut_slice();
    b[start - 4] = len as u8;
    b[start - 3] = (len >> 8) as u8;
    b[start - 2] = (len >> 16) as u8;
    b[start - 1] = (len >> 24) as u8;
}

struct Sink<'a>(&'a mut Vec<u8>);

impl fmt::Write for Sink<'_> {
    fn write_str(&mut self, text: &str) -> fmt::Result {
        self.0.extend_from_slice(text.as_bytes());
        Ok(())
    }
}

pub(crate) fn encode(input: TokenStream) -> (Vec<u8>, Inputs) {
    let mut inputs = Inputs { spans: Vec::with_capacity(256), kept: Vec::with_capacity(64) };
    let mut bytes = Vec::with_capacity(4096);
    encode_into(input, &mut bytes, &mut inputs);
    (bytes, inputs)
}

// Single pushes rather than `extend_from_slice` of a few bytes: the dev
// profile builds a proc macro unoptimised, where the latter is a chain of
// calls.
fn encode_into(input: TokenStream, bytes: &mut Vec<u8>, inputs: &mut Inputs) {
    let mut stack: Vec<token_stream::IntoIter> = Vec::with_capacity(16);
    stack.push(input.into_iter());
    while let Some(top) = stack.last_mut() {
        let tree = match top.next() {
            Some(tree) => tree,
            None => {
                stack.pop();
                if !stack.is_empty() {
                    bytes.push(TAG_CLOSE);
                }
                continue;
            }
        };
        match tree {
            TokenTree::Group(group) => {
                bytes.push(TAG_OPEN);
                bytes.push(match group.delimiter() {
                    Delimiter::Parenthesis => PARENTHESIS,
                    Delimiter::Bracket => BRACKET,
                    Delimiter::Brace => BRACE,
                    Delimiter::None => NONE,
                });
                stack.push(group.stream().into_iter());
                inputs.spans.push((group.span(), inputs.kept.len() as u32));
                inputs.kept.push(TokenTree::Group(group));
            }
            TokenTree::Ident(ident) => {
                // `Display` is the only way to the text, and it prints a raw
                // identifier with its `r#`: the wire wants a flag instead.
                bytes.push(TAG_IDENT);
                bytes.push(0);
                let start = put_display(bytes, &ident);
                if bytes.len() - start >= 2 && bytes[start] == b'r' && bytes[start + 1] == b'#' {
                    bytes[start - 5] = 1;
                    bytes.copy_within(start + 2.., start);
                    bytes.truncate(bytes.len() - 2);
                    patch_len(bytes, start);
                }
                inputs.spans.push((ident.span(), inputs.kept.len() as u32));
                inputs.kept.push(TokenTree::Ident(ident));
            }
            TokenTree::Punct(punct) => {
                bytes.push(TAG_PUNCT);
                bytes.push(punct.as_char() as u8);
                bytes.push((punct.spacing() == Spacing::Joint) as u8);
                inputs.spans.push((punct.span(), NOT_KEPT));
            }
            TokenTree::Literal(literal) => {
                bytes.push(TAG_LITERAL);
                put_display(bytes, &literal);
                inputs.spans.push((literal.span(), inputs.kept.len() as u32));
                inputs.kept.push(TokenTree::Literal(literal));
            }
        }
    }
}

fn malformed() -> ! {
    panic!("quillet: malformed token buffer from the core")
}

pub(crate) fn decode(bytes: &[u8], inputs: &Inputs) -> TokenStream {
    // Records are read through macros and plain slice indexing rather than
    // helper functions: the dev profile builds a proc macro unoptimised,
    // where every call and every generic accessor costs.
    let (end, spans, kept, mut at) = (bytes.len(), inputs.spans.as_slice(), inputs.kept.as_slice(), 0usize);
    macro_rules! need {
        ($n:expr) => {
            if end - at < $n {
                malformed()
            }
        };
    }
    macro_rules! u32_at {
        ($i:expr) => {
            bytes[$i] as u32 | (bytes[$i + 1] as u32) << 8 | (bytes[$i + 2] as u32) << 16 | (bytes[$i + 3] as u32) << 24
        };
    }
    macro_rules! text {
        () => {{
            need!(4);
            let len = u32_at!(at) as usize;
            at += 4;
            need!(len);
            let text = match std::str::from_utf8(&bytes[at..at + len]) {
                Ok(text) => text,
                Err(_) => malformed(),
            };
            at += len;
            text
        }};
    }
    // In the element type of the input's spans: every other `Vec<T>` is one
    // more set of generic functions to compile.
    let mut derived: Vec<(Span, u32)> = Vec::new();
    // Asked once: each asking reads the bridge's thread-local state.
    let (call_site, mixed_site) = (Span::call_site(), Span::mixed_site());
    macro_rules! span_of {
        ($id:expr) => {
            match $id {
                CALL_SITE => call_site,
                MIXED_SITE => mixed_site,
                id if id >= FIRST_DERIVED && ((id - FIRST_DERIVED) as usize) < derived.len() => {
                    derived[(id - FIRST_DERIVED) as usize].0
                }
                id if id < FIRST_DERIVED && (id as usize) < spans.len() => spans[id as usize].0,
                _ => malformed(),
            }
        };
    }
    // The trees of every open group in one buffer, innermost last: each
    // open group knows where its own trees start, and on closing takes
    // them in one bulk call.
    let mut trees: Vec<TokenTree> = Vec::with_capacity(end / 8);
    let mut open: Vec<(Delimiter, Span, usize)> = Vec::with_capacity(16);
    while at < end {
        let tag = bytes[at];
        at += 1;
        if tag == TAG_CLOSE {
            let (delimiter, group_span, start) = match open.pop() {
                Some(group) => group,
                None => malformed(),
            };
            let mut group = Group::new(delimiter, trees.drain(start..).collect());
            group.set_span(group_span);
            trees.push(TokenTree::Group(group));
            continue;
        }
        if tag == TAG_DERIVED_SPAN {
            // Located at one span, resolving names at another.
            need!(8);
            let located = span_of!(u32_at!(at));
            let resolved = span_of!(u32_at!(at + 4));
            at += 8;
            derived.push((located.resolved_at(resolved), 0));
            continue;
        }
        need!(4);
        let id = u32_at!(at);
        at += 4;
        if tag == TAG_INPUT_TOKEN {
            // A group so copied is the input's stream by reference.
            match spans.get(id as usize) {
                Some(&(_, k)) if id < FIRST_DERIVED && k != NOT_KEPT => trees.push(kept[k as usize].clone()),
                _ => malformed(),
            }
            continue;
        }
        let token_span = span_of!(id);
        let tree = match tag {
            TAG_IDENT => {
                need!(1);
                let raw = bytes[at] == 1;
                at += 1;
                let text = text!();
                TokenTree::Ident(if raw { Ident::new_raw(text, token_span) } else { Ident::new(text, token_span) })
            }
            TAG_PUNCT => {
                need!(2);
                let spacing = if bytes[at + 1] == 1 { Spacing::Joint } else { Spacing::Alone };
                let mut punct = Punct::new(bytes[at] as char, spacing);
                at += 2;
                punct.set_span(token_span);
                TokenTree::Punct(punct)
            }
            TAG_LITERAL | TAG_PARSED_LITERAL => {
                let text = text!();
                let mut literal = if tag == TAG_LITERAL {
                    Literal::string(text)
                } else {
                    match text.parse::<Literal>() {
                        Ok(literal) => literal,
                        Err(_) => malformed(),
                    }
                };
                literal.set_span(token_span);
                TokenTree::Literal(literal)
            }
            TAG_OPEN => {
                need!(1);
                let delimiter = match bytes[at] {
                    PARENTHESIS => Delimiter::Parenthesis,
                    BRACKET => Delimiter::Bracket,
                    BRACE => Delimiter::Brace,
                    NONE => Delimiter::None,
                    _ => malformed(),
                };
                at += 1;
                open.push((delimiter, token_span, trees.len()));
                continue;
            }
            _ => malformed(),
        };
        trees.push(tree);
    }
    if !open.is_empty() {
        malformed();
    }
    // As the groups' own (`0..`, not `..`): one instantiation of the generic
    // collection.
    trees.drain(0..).collect()
}
