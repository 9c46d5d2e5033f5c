//! `#[derive(Display)]` that takes each message from the doc comments.
//!
//! ```
//! use quillet::Display;
//!
//! /// Timed out after {0}s
//! #[derive(Display)]
//! struct Timeout(u32);
//!
//! assert_eq!(Timeout(5).to_string(), "Timed out after 5s");
//! ```
//!
//! The derive itself is written in C++ (see `core/`); this crate only carries
//! tokens across to it and raises its panics.

extern crate proc_macro;

mod bridge;

use proc_macro::TokenStream;

/// Derives `core::fmt::Display` from the doc comment of a struct, or of each
/// variant of an enum. See the crate's README for the message syntax and the
/// helper attributes.
#[proc_macro_derive(Display, attributes(ignore_extra_doc_attributes, prefix_enum_doc_attributes, quillet))]
pub fn derive_error(input: TokenStream) -> TokenStream {
    bridge::expand(input)
}
