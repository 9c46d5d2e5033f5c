#[derive(quillet::Display)]
pub enum Helper {
    /// Fine
    Fine,
    Undocumented,
}
