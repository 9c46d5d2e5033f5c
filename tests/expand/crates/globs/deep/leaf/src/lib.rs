use quillet::Display;

/// leaf0 says {missing}
#[derive(Display)]
pub struct Leaf0;
