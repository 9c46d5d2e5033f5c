//! bench/run's probe of the bridge: a proc macro built from quillet's own
//! src/bridge.rs, build.rs and core, that times the three steps of an
//! expansion (encode, the core, decode) inside the compiler, where the
//! `proc_macro` calls cost what they cost in a real build.
//!
//!     bridge_times! { ITEM... }   expands to "ROUNDS ITEMS ENCODE_NS CORE_NS DECODE_NS"
//!
//! The times are the means per item, in nanoseconds. An item is what a
//! derive receives: its attributes (doc comments as `#[doc = "…"]`) and the
//! item itself, ending at its body or its `;`.
//!
//! Give each call one item, as the compiler gives a derive: the compiler's
//! side of a call keeps every handle made during the call (spans, streams)
//! in tables that grow with it, so many items in one call would time the
//! compiler's lookups in tables far larger than a derive ever sees.

extern crate proc_macro;

mod bridge;

use proc_macro::{Delimiter, TokenStream, TokenTree};
use std::time::Instant;

const ROUNDS: u32 = 1;

#[proc_macro]
pub fn bridge_times(input: TokenStream) -> TokenStream {
    let items = split_items(input);
    let (mut encode, mut core, mut decode) = (0u128, 0u128, 0u128);
    for _ in 0..ROUNDS {
        for item in &items {
            let item = item.clone();
            let t0 = Instant::now();
            let (bytes, inputs) = bridge::encode(item);
            let t1 = Instant::now();
            let output = bridge::call_core(&bytes);
            let t2 = Instant::now();
            let tokens = bridge::decode(output.bytes(), &inputs);
            drop(output);
            drop(inputs);
            let t3 = Instant::now();
            // A real expansion hands its tokens to the compiler; dropping
            // them here is not part of the cost.
            drop(tokens);
            encode += (t1 - t0).as_nanos();
            core += (t2 - t1).as_nanos();
            decode += (t3 - t2).as_nanos();
        }
    }
    let n = (ROUNDS as u128) * (items.len().max(1) as u128);
    format!("\"{} {} {} {} {}\"", ROUNDS, items.len(), encode / n, core / n, decode / n).parse().unwrap()
}

fn split_items(input: TokenStream) -> Vec<TokenStream> {
    let mut items = Vec::new();
    let mut current = Vec::new();
    for tree in input {
        let ends = match &tree {
            TokenTree::Group(group) => group.delimiter() == Delimiter::Brace,
            TokenTree::Punct(punct) => punct.as_char() == ';',
            _ => false,
        };
        current.push(tree);
        if ends {
            items.push(current.drain(..).collect());
        }
    }
    items
}
