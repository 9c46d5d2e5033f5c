use quillet::Display;

/// two says {missing}
#[derive(Display)]
pub struct Two;
