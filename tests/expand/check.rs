// args: --check
use quillet::Display;

/// Fine
#[derive(Display)]
pub struct Fine;

#[derive(Display)]
union Refused {
    a: u8,
}
