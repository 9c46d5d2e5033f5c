use quillet::Display;

/// unused builds
#[derive(Display)]
pub struct Unused;
