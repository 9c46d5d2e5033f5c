use quillet::Display;

/// lib-b builds
#[derive(Display)]
pub struct Libb;
