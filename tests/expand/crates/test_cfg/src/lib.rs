use quillet::Display;

/// lib with test
#[cfg(test)]
#[derive(Display)]
pub struct WithTest;

/// lib without test
#[cfg(not(test))]
#[derive(Display)]
pub struct WithoutTest;
