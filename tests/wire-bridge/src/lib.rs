//! Test-only: `wire_echo!(MODE; TOKENS)` sends TOKENS through quillet's
//! bridge (src/bridge.rs, the very file the derive compiles) to the core
//! and back, and expands to the pair of dumps `(TOKENS, what came back)`.
//! The core's side (echo.cpp) encodes the decoded input again: every token
//! made anew (`made`), every token and group a reference to the input's
//! (`copied`), or every other group made (`mixed`).

extern crate proc_macro;

#[allow(dead_code)]
#[path = "../../../src/bridge.rs"]
mod bridge;

use proc_macro::{TokenStream, TokenTree};
use std::os::raw::c_int;

extern "C" {
    fn quillet_wire_echo(input: *const u8, len: usize, made: c_int, out: *mut *mut u8, out_len: *mut usize) -> c_int;
    fn quillet_free(buffer: *mut u8, len: usize);
}

#[proc_macro]
pub fn wire_echo(input: TokenStream) -> TokenStream {
    let mut trees = input.into_iter();
    let made = match trees.next() {
        Some(TokenTree::Ident(mode)) if mode.to_string() == "made" => 1,
        Some(TokenTree::Ident(mode)) if mode.to_string() == "copied" => 0,
        Some(TokenTree::Ident(mode)) if mode.to_string() == "mixed" => 2,
        _ => panic!("wire_echo!: `made;`, `copied;` or `mixed;` first"),
    };
    match trees.next() {
        Some(TokenTree::Punct(p)) if p.as_char() == ';' => {}
        _ => panic!("wire_echo!: `;` after the mode"),
    }
    let tokens: TokenStream = trees.collect();
    let (bytes, inputs) = bridge::encode(tokens.clone());
    let mut out: *mut u8 = std::ptr::null_mut();
    let mut out_len = 0usize;
    // SAFETY: the core reads `bytes.len()` bytes and, on 0, hands over a
    // malloc'd buffer of `out_len` bytes that is released below.
    let status = unsafe { quillet_wire_echo(bytes.as_ptr(), bytes.len(), made, &mut out, &mut out_len) };
    assert_eq!(status, 0, "the core refused the bridge's bytes");
    // SAFETY: as above; the slice is dropped before the buffer is freed.
    let back = bridge::decode(unsafe { std::slice::from_raw_parts(out, out_len) }, &inputs);
    unsafe { quillet_free(out, out_len) };
    format!("({:?}, {:?})", dump(tokens), dump(back)).parse().unwrap()
}

/// Each tree as what tells it apart: its kind, text, spacing or delimiter,
/// where its span starts, and a group's trees.
fn dump(tokens: TokenStream) -> String {
    let mut out = String::new();
    for tree in tokens {
        let start = tree.span().start();
        let at = format!("@{}:{}", start.line(), start.column());
        match tree {
            TokenTree::Ident(i) => out += &format!("ident {}{} ", i, at),
            TokenTree::Punct(p) => out += &format!("punct {} {:?}{} ", p.as_char(), p.spacing(), at),
            TokenTree::Literal(l) => out += &format!("literal {}{} ", l, at),
            TokenTree::Group(g) => out += &format!("{:?}{} [ {}] ", g.delimiter(), at, dump(g.stream())),
        }
    }
    out
}
