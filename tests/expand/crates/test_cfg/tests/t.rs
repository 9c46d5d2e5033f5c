use quillet::Display;

/// t with test {missing}
#[cfg(test)]
#[derive(Display)]
pub struct WithTest;

/// t without test {missing}
#[cfg(not(test))]
#[derive(Display)]
pub struct WithoutTest;
