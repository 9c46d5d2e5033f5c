// args: --check --color=always
use quillet::Display;

/// Fine
#[derive(Display)]
pub struct Fine;

#[derive(Display)]
pub enum Missing {
    Timeout,
    Closed,
}

#[derive(Display)]
#[quillet = "x"]
pub struct Malformed;

#[derive(Display)] pub union Views { int: u32,
    float: f32 }

#[derive(Display)]
pub union Long {
    a: u8,
    b: u16,

    c: u32,
    d: u64,
    e: i8,
    f: i16,
}
