#[derive(quillet::Display)]
pub enum Unreached {
    /// Fine
    Fine,
    Undocumented,
}
