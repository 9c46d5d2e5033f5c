use quillet::Display;

/// leaf2 says {missing}
#[derive(Display)]
pub struct Leaf2;
