#[derive(quillet::Display)]
pub enum Deeper {
    /// Fine
    Fine,
    Undocumented,
}
