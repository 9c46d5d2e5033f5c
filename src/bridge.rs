//! Carries tokens to the C++ core and back in its byte form (see
//! `core/syntax/wire.h`). Both directions walk with an explicit stack, so
//! deep nesting cannot overflow the compiler's stack.

use proc_macro::{token_stream, Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::os::raw::c_int;

extern "C" {
    fn quillet_derive(input: *const u8, input_len: usize, out: *mut *mut u8, out_len: *mut usize) -> c_int;
    fn quillet_free(buffer: *mut u8, len: usize);
}

const CALL_SITE: u32 = 0xFFFF_FFFF;
const MIXED_SITE: u32 = 0xFFFF_FFFE;

/// The input's spans by id, and its literals, which the output may reuse.
pub(crate) struct Inputs {
    spans: Vec<Span>,
    literals: Vec<(u32, Literal)>,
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
        1 => {
            let message = String::from_utf8_lossy(buffer.bytes()).into_owned();
            drop(buffer);
            panic!("{}", message)
        }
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

fn put_text(bytes: &mut Vec<u8>, text: &str) {
    bytes.extend_from_slice(&(text.len() as u32).to_le_bytes());
    bytes.extend_from_slice(text.as_bytes());
}

pub(crate) fn encode(input: TokenStream) -> (Vec<u8>, Inputs) {
    let mut inputs = Inputs { spans: Vec::new(), literals: Vec::new() };
    let mut bytes = Vec::with_capacity(1024);
    encode_into(input, &mut bytes, &mut inputs);
    (bytes, inputs)
}

fn encode_into(input: TokenStream, bytes: &mut Vec<u8>, inputs: &mut Inputs) {
    let mut stack: Vec<token_stream::IntoIter> = vec![input.into_iter()];
    while let Some(top) = stack.last_mut() {
        let tree = match top.next() {
            Some(tree) => tree,
            None => {
                stack.pop();
                if !stack.is_empty() {
                    bytes.push(4);
                }
                continue;
            }
        };
        match tree {
            TokenTree::Group(group) => {
                bytes.push(3);
                bytes.push(match group.delimiter() {
                    Delimiter::Parenthesis => 0,
                    Delimiter::Bracket => 1,
                    Delimiter::Brace => 2,
                    Delimiter::None => 3,
                });
                inputs.spans.push(group.span());
                stack.push(group.stream().into_iter());
            }
            TokenTree::Ident(ident) => {
                let text = ident.to_string();
                bytes.push(0);
                match text.strip_prefix("r#") {
                    Some(name) => {
                        bytes.push(1);
                        put_text(bytes, name);
                    }
                    None => {
                        bytes.push(0);
                        put_text(bytes, &text);
                    }
                }
                inputs.spans.push(ident.span());
            }
            TokenTree::Punct(punct) => {
                bytes.push(1);
                bytes.push(punct.as_char() as u8);
                bytes.push((punct.spacing() == Spacing::Joint) as u8);
                inputs.spans.push(punct.span());
            }
            TokenTree::Literal(literal) => {
                bytes.push(2);
                put_text(bytes, &literal.to_string());
                inputs.literals.push((inputs.spans.len() as u32, literal.clone()));
                inputs.spans.push(literal.span());
            }
        }
    }
}

/// Reads the core's output. The core is ours, so a malformed buffer means a
/// bug: it ends in a panic with a message, never in a wrong token.
struct Reader<'a> {
    bytes: &'a [u8],
    at: usize,
}

impl<'a> Reader<'a> {
    fn u8(&mut self) -> u8 {
        let b = *self.bytes.get(self.at).unwrap_or_else(|| malformed());
        self.at += 1;
        b
    }
    fn u32(&mut self) -> u32 {
        let b = self.bytes.get(self.at..self.at + 4).unwrap_or_else(|| malformed());
        self.at += 4;
        u32::from_le_bytes([b[0], b[1], b[2], b[3]])
    }
    fn text(&mut self) -> &'a str {
        let len = self.u32() as usize;
        let b = self.bytes.get(self.at..self.at + len).unwrap_or_else(|| malformed());
        self.at += len;
        std::str::from_utf8(b).unwrap_or_else(|_| malformed())
    }
}

fn malformed() -> ! {
    panic!("quillet: malformed token buffer from the core")
}

fn span(inputs: &Inputs, id: u32) -> Span {
    match id {
        CALL_SITE => Span::call_site(),
        MIXED_SITE => Span::mixed_site(),
        _ => *inputs.spans.get(id as usize).unwrap_or_else(|| malformed()),
    }
}

pub(crate) fn decode(bytes: &[u8], inputs: &Inputs) -> TokenStream {
    let mut reader = Reader { bytes, at: 0 };
    let mut stack: Vec<(Delimiter, Span, Vec<TokenTree>)> = vec![(Delimiter::None, Span::call_site(), Vec::new())];
    while reader.at < bytes.len() {
        let tag = reader.u8();
        if tag == 4 {
            if stack.len() < 2 {
                malformed();
            }
            let (delimiter, group_span, trees) = stack.pop().unwrap_or_else(|| malformed());
            let mut group = Group::new(delimiter, trees.into_iter().collect());
            group.set_span(group_span);
            push(&mut stack, TokenTree::Group(group));
            continue;
        }
        let id = reader.u32();
        let token_span = span(inputs, id);
        let tree = match tag {
            0 => {
                let raw = reader.u8() == 1;
                let text = reader.text();
                TokenTree::Ident(if raw { Ident::new_raw(text, token_span) } else { Ident::new(text, token_span) })
            }
            1 => {
                let ch = reader.u8() as char;
                let spacing = if reader.u8() == 1 { Spacing::Joint } else { Spacing::Alone };
                let mut punct = Punct::new(ch, spacing);
                punct.set_span(token_span);
                TokenTree::Punct(punct)
            }
            2 | 5 => {
                let text = reader.text();
                let mut literal = if tag == 2 {
                    Literal::string(text)
                } else {
                    text.parse::<Literal>().unwrap_or_else(|_| malformed())
                };
                literal.set_span(token_span);
                TokenTree::Literal(literal)
            }
            6 => {
                let at = inputs.literals.binary_search_by_key(&id, |(i, _)| *i).unwrap_or_else(|_| malformed());
                TokenTree::Literal(inputs.literals[at].1.clone())
            }
            3 => {
                let delimiter = match reader.u8() {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Bracket,
                    2 => Delimiter::Brace,
                    3 => Delimiter::None,
                    _ => malformed(),
                };
                stack.push((delimiter, token_span, Vec::new()));
                continue;
            }
            _ => malformed(),
        };
        push(&mut stack, tree);
    }
    if stack.len() != 1 {
        malformed();
    }
    stack.pop().map(|(_, _, trees)| trees.into_iter().collect()).unwrap_or_default()
}

fn push(stack: &mut [(Delimiter, Span, Vec<TokenTree>)], tree: TokenTree) {
    match stack.last_mut() {
        Some(top) => top.2.push(tree),
        None => malformed(),
    }
}
