use quillet::Display;

/// Globbed in: {0}
#[derive(Display)]
pub struct C(pub u8);
