#![allow(dead_code)]
pub const LIMIT: u32 = 3;
mod consts;
mod globbed;
mod parent;
mod enums;
mod inline;
include!("shared.rs");

/// At most {LIMIT}, shared {SHARED}, unknown {ABSENT}
#[derive(quillet::Display)]
pub struct Root;

pub fn local() -> impl core::fmt::Display {
    const INNER: u8 = 1;
    /// Inner {INNER}
    #[derive(quillet::Display)]
    struct InBlock;
    InBlock
}
