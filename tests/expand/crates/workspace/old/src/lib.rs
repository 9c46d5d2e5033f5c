// 2015 code: `a#b` is no reserved prefix, and quillet goes by `mydoc`.
#[macro_use]
extern crate mydoc;

macro_rules! pair {
    ($a:ident # $b:ident) => {};
}
pair!(a#b);

/// Renamed {0}
#[derive(mydoc::Display)]
pub struct Renamed(pub u8);

/// A bare derive of the renamed crate {0}
#[derive(Display)]
pub struct Bare(pub u8);
