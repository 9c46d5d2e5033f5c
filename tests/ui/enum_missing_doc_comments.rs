use quillet::Display;

/// What went wrong
#[derive(Display)]
pub enum Documented {
    Timeout,
    Closed,
}

#[derive(Display)]
#[repr(u8)]
pub enum WithRepr {
    Timeout = 1,
}
