#[derive(quillet::Display)]
pub enum Kept {
    /// Fine
    Fine,
    Undocumented,
}
