//! Carries tokens to the C++ core and back in its byte form (see
//! `core/syntax/wire.h`). Both directions walk with an explicit stack, so
//! deep nesting cannot overflow the compiler's stack.

use proc_macro::{token_stream, Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fmt;
use std::os::raw::{c_int, c_void};

extern "C" {
    fn quillet_derive(input: *const u8, input_len: usize, out: *mut *mut u8, out_len: *mut usize) -> c_int;
    fn quillet_free(buffer: *mut u8, len: usize);
    // The C library's, which the core links to anyway.
    fn memcpy(dst: *mut c_void, src: *const c_void, n: usize) -> *mut c_void;
}

// The wire's numbers (core/syntax/wire.h): the names and values of the
// table core/syntax/wire_table.h, which the test below compares them with.
/// The input's first byte. The core refuses another, so an output always
/// comes from a core of this bridge's form and carries no version of its own.
const VERSION: u8 = 1;
const IN_IDENT: u8 = 16;
const IN_PUNCT: u8 = 17;
const IN_LITERAL: u8 = 18;
const IN_OPEN: u8 = 19;
const IN_CLOSE: u8 = 20;
const OUT_IDENT: u8 = 0;
const OUT_PUNCT: u8 = 1;
/// A string literal made from its value.
const OUT_STRING: u8 = 2;
const OUT_GROUP_BODY: u8 = 3;
const OUT_OUTPUT: u8 = 4;
const OUT_PARSED_LITERAL: u8 = 5;
const OUT_INPUT_TOKEN: u8 = 6;
const OUT_DERIVED_SPAN: u8 = 7;
const OUT_GROUP: u8 = 8;
// Delimiters on the wire.
const PARENTHESIS: u8 = 0;
const BRACKET: u8 = 1;
const BRACE: u8 = 2;
const NONE: u8 = 3;

const CALL_SITE: u32 = 0xFFFF_FFFF;
const MIXED_SITE: u32 = 0xFFFF_FFFE;
/// Span ids from here up are the output's derived spans, in record order.
const FIRST_DERIVED: u32 = 0x8000_0000;

/// The input's token trees by span id, groups (with their contents)
/// included: the output's spans come from them, and the output may hand any
/// of them back as it is. Its own puncts are never asked for, but keeping
/// every token makes the id the index, with no second table to fill.
pub(crate) struct Inputs {
    trees: Vec<TokenTree>,
}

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

/// Appends a text with one copy. In the dev profile's unoptimised build
/// `extend_from_slice` is a chain of generic calls, and every copy of the
/// standard library's (`ptr::copy` and the like) runs its debug checks of
/// alignment and overlap, some 120 instructions a call: the C library's
/// `memcpy` is called instead.
#[inline(always)]
fn append(bytes: &mut Vec<u8>, data: &[u8]) {
    let (len, n) = (bytes.len(), data.len());
    if n == 0 {
        return;
    }
    bytes.reserve(n);
    // SAFETY: `reserve` made room for `n` more bytes after `len`; `data`
    // cannot lie in the buffer, which is borrowed mutably; any byte is a
    // valid `u8`.
    unsafe {
        memcpy(bytes.as_mut_ptr().wrapping_add(len).cast(), data.as_ptr().cast(), n);
        bytes.set_len(len + n);
    }
}

/// Appends a record's head, whose last four bytes are to hold the length
/// of the text that follows, and that text written by `Display` straight
/// into the buffer: no `String` per token. Returns where the text starts.
fn put_display(bytes: &mut Vec<u8>, head: &[u8], value: &dyn fmt::Display) -> usize {
    append(bytes, head);
    let start = bytes.len();
    // Writing into a `Vec` cannot fail.
    let _ = fmt::write(&mut Sink(bytes), format_args!("{}", value));
    patch_len(bytes, start);
    start
}

/// Writes the length of the text from `start` to the end into the four
/// bytes before `start`, which the record's head holds for it.
fn patch_len(bytes: &mut Vec<u8>, start: usize) {
    assert!(4 <= start && start <= bytes.len());
    let len = ((bytes.len() - start) as u32).to_le_bytes();
    let at = start - 4;
    // SAFETY: `at..start` lies in the buffer (checked above), and `len` is
    // a local array.
    unsafe { memcpy(bytes.as_mut_ptr().wrapping_add(at).cast(), len.as_ptr().cast(), 4) };
}

struct Sink<'a>(&'a mut Vec<u8>);

impl fmt::Write for Sink<'_> {
    fn write_str(&mut self, text: &str) -> fmt::Result {
        append(self.0, text.as_bytes());
        Ok(())
    }
}

pub(crate) fn encode(input: TokenStream) -> (Vec<u8>, Inputs) {
    let mut inputs = Inputs { trees: Vec::with_capacity(256) };
    let mut bytes = Vec::with_capacity(4096);
    bytes.push(VERSION);
    encode_into(input, &mut bytes, &mut inputs.trees);
    (bytes, inputs)
}

// Single pushes for the two or three fixed bytes of a punct or a group:
// as cheap as one copy, in the unoptimised build.
fn encode_into(input: TokenStream, bytes: &mut Vec<u8>, trees: &mut Vec<TokenTree>) {
    let mut stack: Vec<token_stream::IntoIter> = Vec::with_capacity(16);
    stack.push(input.into_iter());
    while let Some(top) = stack.last_mut() {
        let tree = match top.next() {
            Some(tree) => tree,
            None => {
                stack.pop();
                if !stack.is_empty() {
                    bytes.push(IN_CLOSE);
                }
                continue;
            }
        };
        match &tree {
            TokenTree::Group(group) => {
                let delimiter = match group.delimiter() {
                    Delimiter::Parenthesis => PARENTHESIS,
                    Delimiter::Bracket => BRACKET,
                    Delimiter::Brace => BRACE,
                    Delimiter::None => NONE,
                };
                bytes.push(IN_OPEN);
                bytes.push(delimiter);
                stack.push(group.stream().into_iter());
            }
            TokenTree::Ident(ident) => {
                // `Display` is the only way to the text, and it prints a raw
                // identifier with its `r#`: the wire wants a flag instead.
                let start = put_display(bytes, &[IN_IDENT, 0, 0, 0, 0, 0], ident);
                if let [b'r', b'#', ..] = bytes[start..] {
                    bytes[start - 5] = 1;
                    bytes.copy_within(start + 2.., start);
                    bytes.truncate(bytes.len() - 2);
                    patch_len(bytes, start);
                }
            }
            TokenTree::Punct(punct) => {
                bytes.push(IN_PUNCT);
                bytes.push(punct.as_char() as u8);
                bytes.push((punct.spacing() == Spacing::Joint) as u8);
            }
            TokenTree::Literal(literal) => {
                put_display(bytes, &[IN_LITERAL, 0, 0, 0, 0], literal);
            }
        }
        trees.push(tree);
    }
}

fn malformed() -> ! {
    panic!("quillet: malformed token buffer from the core")
}

// The little-endian u32 of four bytes.
macro_rules! le {
    ($a:expr, $b:expr, $c:expr, $d:expr) => {
        $a as u32 | ($b as u32) << 8 | ($c as u32) << 16 | ($d as u32) << 24
    };
}

// The span of an id, for the decoder `$d`.
macro_rules! span_of {
    ($d:expr, $id:expr) => {
        match $id {
            CALL_SITE => $d.call_site,
            MIXED_SITE => $d.mixed_site,
            id if id >= FIRST_DERIVED && ((id - FIRST_DERIVED) as usize) < $d.derived.len() => {
                $d.derived[(id - FIRST_DERIVED) as usize]
            }
            id if id < FIRST_DERIVED && (id as usize) < $d.input.len() => $d.input[id as usize].span(),
            _ => malformed(),
        }
    };
}

// Splits a text of `len` bytes off the front of `tail`, leaving what
// follows it in `$rest`.
macro_rules! text {
    ($len:expr, $tail:expr, $rest:expr) => {{
        let len = $len as usize;
        if $tail.len() < len {
            malformed()
        }
        let text = &$tail[..len];
        $rest = &$tail[len..];
        match std::str::from_utf8(text) {
            Ok(text) => text,
            Err(_) => malformed(),
        }
    }};
}

/// Where decoding stands: what is left of the buffer, and what its records
/// refer to.
struct Decoder<'a> {
    rest: &'a [u8],
    input: &'a [TokenTree],
    derived: Vec<Span>,
    // Asked once: each asking reads the bridge's thread-local state.
    call_site: Span,
    mixed_site: Span,
    /// Groups made from their bodies and not yet taken, the next on top.
    made: Vec<TokenTree>,
}

impl Decoder<'_> {
    /// The tree of the next record. Records are matched as slice patterns
    /// on what is left of the buffer: the dev profile builds a proc macro
    /// unoptimised, where each indexing is a bounds check and each helper a
    /// call, but a slice pattern is one length test and plain loads.
    fn tree(&mut self) -> TokenTree {
        let rest = self.rest;
        match *rest {
            [OUT_PUNCT, s0, s1, s2, s3, ch, joint, ref tail @ ..] => {
                self.rest = tail;
                let mut punct = Punct::new(ch as char, if joint == 1 { Spacing::Joint } else { Spacing::Alone });
                punct.set_span(span_of!(self, le!(s0, s1, s2, s3)));
                TokenTree::Punct(punct)
            }
            [OUT_IDENT, s0, s1, s2, s3, raw, l0, l1, l2, l3, ref tail @ ..] => {
                let span = span_of!(self, le!(s0, s1, s2, s3));
                let text = text!(le!(l0, l1, l2, l3), tail, self.rest);
                TokenTree::Ident(if raw == 1 { Ident::new_raw(text, span) } else { Ident::new(text, span) })
            }
            [OUT_INPUT_TOKEN, s0, s1, s2, s3, ref tail @ ..] => {
                self.rest = tail;
                // A group so copied is the input's stream by reference.
                match le!(s0, s1, s2, s3) {
                    id if id < FIRST_DERIVED && (id as usize) < self.input.len() => self.input[id as usize].clone(),
                    _ => malformed(),
                }
            }
            [OUT_GROUP, ref tail @ ..] => {
                self.rest = tail;
                match self.made.pop() {
                    Some(group) => group,
                    None => malformed(),
                }
            }
            [tag @ (OUT_STRING | OUT_PARSED_LITERAL), s0, s1, s2, s3, l0, l1, l2, l3, ref tail @ ..] => {
                let span = span_of!(self, le!(s0, s1, s2, s3));
                let text = text!(le!(l0, l1, l2, l3), tail, self.rest);
                let mut literal = if tag == OUT_STRING {
                    Literal::string(text)
                } else {
                    match text.parse::<Literal>() {
                        Ok(literal) => literal,
                        Err(_) => malformed(),
                    }
                };
                literal.set_span(span);
                TokenTree::Literal(literal)
            }
            _ => malformed(),
        }
    }

    /// The trees of a body of `count` trees. Each takes a record at least,
    /// so a count past what is left is malformed (and would otherwise
    /// reserve room for it).
    fn body(&mut self, count: u32) -> TokenStream {
        if count as usize > self.rest.len() {
            malformed()
        }
        TokenStream::from_iter(Trees { decoder: self, left: count })
    }
}

/// One body's trees, decoded one at a time as the compiler's stream takes
/// them: no buffer of trees in between.
struct Trees<'d, 'a> {
    decoder: &'d mut Decoder<'a>,
    left: u32,
}

impl Iterator for Trees<'_, '_> {
    type Item = TokenTree;

    fn next(&mut self) -> Option<TokenTree> {
        if self.left == 0 {
            return None;
        }
        self.left -= 1;
        Some(self.decoder.tree())
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        (self.left as usize, Some(self.left as usize))
    }

    // `FromIterator` for `TokenStream` takes the trees through `for_each`:
    // a plain loop here, not the default's `fold` and its closure, each a
    // call per tree in the unoptimised build.
    fn for_each<F: FnMut(TokenTree)>(self, mut f: F) {
        let mut left = self.left;
        while left > 0 {
            left -= 1;
            f(self.decoder.tree());
        }
    }
}

pub(crate) fn decode(bytes: &[u8], inputs: &Inputs) -> TokenStream {
    let mut d = Decoder {
        rest: bytes,
        input: inputs.trees.as_slice(),
        derived: Vec::new(),
        call_site: Span::call_site(),
        mixed_site: Span::mixed_site(),
        made: Vec::with_capacity(16),
    };
    loop {
        let rest = d.rest;
        match *rest {
            [OUT_DERIVED_SPAN, a0, a1, a2, a3, b0, b1, b2, b3, ref tail @ ..] => {
                d.rest = tail;
                // Located at one span, resolving names at another.
                let located = span_of!(d, le!(a0, a1, a2, a3));
                let resolved = span_of!(d, le!(b0, b1, b2, b3));
                d.derived.push(located.resolved_at(resolved));
            }
            [OUT_GROUP_BODY, s0, s1, s2, s3, delimiter, c0, c1, c2, c3, ref tail @ ..] => {
                d.rest = tail;
                let delimiter = match delimiter {
                    PARENTHESIS => Delimiter::Parenthesis,
                    BRACKET => Delimiter::Bracket,
                    BRACE => Delimiter::Brace,
                    NONE => Delimiter::None,
                    _ => malformed(),
                };
                let span = span_of!(d, le!(s0, s1, s2, s3));
                let mut group = Group::new(delimiter, d.body(le!(c0, c1, c2, c3)));
                group.set_span(span);
                d.made.push(TokenTree::Group(group));
            }
            [OUT_OUTPUT, c0, c1, c2, c3, ref tail @ ..] => {
                d.rest = tail;
                let output = d.body(le!(c0, c1, c2, c3));
                if !d.rest.is_empty() || !d.made.is_empty() {
                    malformed()
                }
                return output;
            }
            _ => malformed(),
        }
    }
}

#[cfg(test)]
mod tests {
    /// Every constant of the wire, as this file spells it.
    const OURS: &[(&str, u32)] = &[
        ("VERSION", super::VERSION as u32),
        ("IN_IDENT", super::IN_IDENT as u32),
        ("IN_PUNCT", super::IN_PUNCT as u32),
        ("IN_LITERAL", super::IN_LITERAL as u32),
        ("IN_OPEN", super::IN_OPEN as u32),
        ("IN_CLOSE", super::IN_CLOSE as u32),
        ("OUT_IDENT", super::OUT_IDENT as u32),
        ("OUT_PUNCT", super::OUT_PUNCT as u32),
        ("OUT_STRING", super::OUT_STRING as u32),
        ("OUT_GROUP_BODY", super::OUT_GROUP_BODY as u32),
        ("OUT_OUTPUT", super::OUT_OUTPUT as u32),
        ("OUT_PARSED_LITERAL", super::OUT_PARSED_LITERAL as u32),
        ("OUT_INPUT_TOKEN", super::OUT_INPUT_TOKEN as u32),
        ("OUT_DERIVED_SPAN", super::OUT_DERIVED_SPAN as u32),
        ("OUT_GROUP", super::OUT_GROUP as u32),
        ("PARENTHESIS", super::PARENTHESIS as u32),
        ("BRACKET", super::BRACKET as u32),
        ("BRACE", super::BRACE as u32),
        ("NONE", super::NONE as u32),
        ("CALL_SITE", super::CALL_SITE),
        ("MIXED_SITE", super::MIXED_SITE),
        ("FIRST_DERIVED", super::FIRST_DERIVED),
    ];

    /// The `X(NAME, VALUE)` entries of the core's table, in order.
    fn table() -> Vec<(String, u32)> {
        let text = include_str!("../core/syntax/wire_table.h");
        let mut entries = Vec::new();
        for line in text.lines() {
            let entry = match line.trim().strip_prefix("X(") {
                Some(entry) => entry,
                None => continue,
            };
            let end = entry.find(')').expect("an entry is X(NAME, VALUE)");
            let (name, value) = entry[..end].split_once(',').expect("an entry is X(NAME, VALUE)");
            let value = value.trim();
            let value = match value.strip_prefix("0x") {
                Some(hex) => u32::from_str_radix(hex, 16),
                None => value.parse(),
            };
            entries.push((name.trim().to_string(), value.expect("a number")));
        }
        entries
    }

    #[test]
    fn the_bridge_speaks_the_cores_table() {
        let ours: Vec<(String, u32)> = OURS.iter().map(|&(n, v)| (n.to_string(), v)).collect();
        assert_eq!(table(), ours);
    }

    #[test]
    fn distinct_meanings_have_distinct_tags() {
        let tags: Vec<u32> =
            OURS.iter().filter(|(n, _)| n.starts_with("IN_") || n.starts_with("OUT_")).map(|&(_, v)| v).collect();
        for (i, a) in tags.iter().enumerate() {
            assert!(!tags[i + 1..].contains(a), "tag {} is used twice", a);
        }
    }
}
