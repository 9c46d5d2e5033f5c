use quillet::Display;

/// a says {missing}
#[derive(Display)]
pub struct A;
