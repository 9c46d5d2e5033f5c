// args: --check --message-format=json
use quillet::Display;

#[derive(Display)]
pub struct Silent;

/// Only {0} and {1}
#[derive(Display)]
pub struct One(#[quillet("x")] u8);
