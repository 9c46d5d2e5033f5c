// args: --check --color=always
use quillet::Display;

/// Could not reach {hots}
#[derive(Display)]
pub struct Unreachable {
    host: String,
}

/// Field {1} of one
#[derive(Display)]
pub struct One(u8);
