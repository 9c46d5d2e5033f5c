use quillet::Display;

/// b says {missing}
#[derive(Display)]
pub struct B;
