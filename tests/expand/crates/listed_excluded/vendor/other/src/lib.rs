use quillet::Display;

/// other builds
#[derive(Display)]
pub struct Other;
