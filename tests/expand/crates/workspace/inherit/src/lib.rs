// The workspace's 2018 edition: `x#y` lexes.
use quillet::Display;

pub const PAIR: &str = stringify!(x#y);

#[derive(Display)]
pub enum Inherited {
    /// inherited {code}
    Code { value: u32 },
}
