use quillet::Display;

/// gone says {missing}
#[derive(Display)]
pub struct Gone;
