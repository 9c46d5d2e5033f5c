#[path = "lib.rs"]
mod me;
