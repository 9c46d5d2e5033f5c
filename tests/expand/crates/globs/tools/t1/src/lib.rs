use quillet::Display;

/// t1 says {missing}
#[derive(Display)]
pub struct T1;
