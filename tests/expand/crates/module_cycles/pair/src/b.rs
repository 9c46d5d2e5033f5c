#[path = "a.rs"]
pub(crate) mod a;
