use quillet::Display;

/// t10 says {missing}
#[derive(Display)]
pub struct T10;
