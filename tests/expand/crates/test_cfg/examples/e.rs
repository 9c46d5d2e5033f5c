use quillet::Display;

/// e with test {missing}
#[cfg(test)]
#[derive(Display)]
pub struct WithTest;

/// e without test {missing}
#[cfg(not(test))]
#[derive(Display)]
pub struct WithoutTest;
fn main() {}
