#![doc = include_str!("../README.md")]

extern crate proc_macro;

mod bridge;

use proc_macro::TokenStream;

/// Derives `core::fmt::Display` from the doc comment of a struct, or of each
/// variant of an enum.
///
/// The message syntax, the helper attributes `#[quillet("…")]`,
/// `#[ignore_extra_doc_attributes]` and `#[prefix_enum_doc_attributes]`, the
/// bounds added to generic types and the diagnostics are described in the
/// [crate documentation](crate).
#[proc_macro_derive(Display, attributes(ignore_extra_doc_attributes, prefix_enum_doc_attributes, quillet))]
pub fn derive_error(input: TokenStream) -> TokenStream {
    bridge::expand(input)
}
