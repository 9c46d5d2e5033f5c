#[derive(quillet::Display)]
pub enum Gone {
    /// Fine
    Fine,
    Undocumented,
}
