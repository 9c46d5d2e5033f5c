use quillet::Display;

#[derive(Display)]
pub enum Failure {
    Unknown,
    /// Timed out
    /// after a while
    Timeout,
}
