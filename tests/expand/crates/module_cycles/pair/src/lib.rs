mod a;

/// After the cycle, the crate goes on: {missing}
#[derive(quillet::Display)]
pub struct Later {
    present: u8,
}
