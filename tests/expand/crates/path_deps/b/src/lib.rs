use quillet::Display;

#[derive(Debug, Display)]
pub enum B {
    /// The first
    First,
    Second,
}
