#[derive(quillet::Display)]
pub enum NotRead {
    /// Fine
    Fine,
    Undocumented,
}
