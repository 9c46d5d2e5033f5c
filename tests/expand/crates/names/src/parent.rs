use super::*;

/// Up to {LIMIT}, no {HEIGHT}
#[derive(quillet::Display)]
pub struct FromParent;
