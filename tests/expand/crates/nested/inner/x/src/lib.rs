use quillet::Display;

/// x says {missing}
#[derive(Display)]
pub struct X;
