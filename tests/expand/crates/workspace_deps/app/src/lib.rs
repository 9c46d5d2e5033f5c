use quillet::Display;

/// app says {missing}
#[derive(Display)]
pub struct App;
