#[derive(quillet::Display)]
pub enum Beside {
    /// Fine
    Fine,
    Undocumented,
}
