#![doc = include_str!("../docs/crate.md")]
// The README and the tool's manual show examples too: compiled with the
// rest, never rendered on the crate page.
#![cfg_attr(doctest, doc = include_str!("../README.md"))]
#![cfg_attr(doctest, doc = include_str!("../docs/quillet-expand.md"))]

extern crate proc_macro;

mod bridge;

use proc_macro::TokenStream;

/// Derives `core::fmt::Display` from the doc comment of a struct, or of each
/// variant of an enum.
#[doc = include_str!("../docs/derive.md")]
#[proc_macro_derive(Display, attributes(ignore_extra_doc_attributes, prefix_enum_doc_attributes, quillet))]
pub fn derive_error(input: TokenStream) -> TokenStream {
    bridge::expand(input)
}
