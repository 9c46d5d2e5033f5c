// args: --check
// The same in a named field of an enum variant.
use quillet::Display;

#[derive(Display)]
pub enum E {
    /// x is {x}
    V {
        #[cfg(u64_digit)]
        y: Result<u8, u16>,
        x: u8,
    },
}
