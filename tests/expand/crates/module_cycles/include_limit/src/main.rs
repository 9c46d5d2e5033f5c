#![recursion_limit = "3"]
include!("one.rs");

fn main() {}
