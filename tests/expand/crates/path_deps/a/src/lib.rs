use quillet::Display;

/// From a: {0}
#[derive(Display)]
pub struct A(pub b::B);
