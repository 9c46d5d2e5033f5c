use quillet::Display;

/// cherry says {missing}
#[derive(Display)]
pub struct Cherry;
