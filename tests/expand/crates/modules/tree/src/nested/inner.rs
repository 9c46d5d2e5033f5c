#[derive(quillet::Display)]
pub enum Inner {
    /// Fine
    Fine,
    Undocumented,
}
