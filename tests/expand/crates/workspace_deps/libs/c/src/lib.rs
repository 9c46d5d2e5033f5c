use quillet::Display;

/// lib-c builds
#[derive(Display)]
pub struct Libc;
