// args: --check
use quillet::Display;

/// Fine, but {nope} is reported only once every derive expanded
#[derive(Display)]
pub struct Fine;

#[derive(Display)]
union Refused {
    a: u8,
}
