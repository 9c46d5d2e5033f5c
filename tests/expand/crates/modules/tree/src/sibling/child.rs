#[derive(quillet::Display)]
pub enum Child {
    /// Fine
    Fine,
    Undocumented,
}
