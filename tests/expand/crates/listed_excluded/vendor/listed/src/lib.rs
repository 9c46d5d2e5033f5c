use quillet::Display;

/// listed says {missing}
#[derive(Display)]
pub struct Listed;
