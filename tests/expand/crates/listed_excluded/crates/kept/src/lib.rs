use quillet::Display;

/// kept says {missing}
#[derive(Display)]
pub struct Kept;
