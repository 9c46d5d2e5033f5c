pub mod one {
    pub const FIRST: u8 = 1;
}
mod two {
    use super::one::*;

    /// {FIRST}, not {SECOND_THING}
    #[derive(quillet::Display)]
    pub struct Two;
}
