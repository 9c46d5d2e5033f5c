use quillet::Display;

/// one-sys says {missing}
#[derive(Display)]
pub struct Onesys;
