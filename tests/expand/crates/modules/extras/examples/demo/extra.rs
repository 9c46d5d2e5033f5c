#[derive(quillet::Display)]
pub enum Extra {
    /// Fine
    Fine,
    Undocumented,
}
