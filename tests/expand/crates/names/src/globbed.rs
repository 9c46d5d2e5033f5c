use crate::consts::*;

/// Depth {DEPTH} of {TITLE}; no {WIDTH}
#[derive(quillet::Display)]
pub struct Globbed;
