use quillet::Display;

#[derive(Display)]
pub struct Skipped;
