// Written on DOS, where  once ended a file
use quillet::Display;

/// Saved {name} to {missing}
#[derive(Display)]
pub struct Saved {
    name: String,
}
