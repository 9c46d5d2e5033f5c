#[derive(quillet::Display)]
pub enum X {
    /// Fine
    Fine,
    Undocumented,
}
