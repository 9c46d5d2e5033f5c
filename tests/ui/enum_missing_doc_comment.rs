use quillet::Display;

#[derive(Display)]
pub enum Code {
    /// fine
    Ok,
    Busy = 3,
    Gone = 4,
}

#[derive(Display)]
pub enum Shaped {
    /// fine
    Ok,
    #[allow(unused)]
    Busy { code: u32 },
    Gone(u8),
}
