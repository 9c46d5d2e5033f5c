use quillet::Display;

/// apple says {missing}
#[derive(Display)]
pub struct Apple;
