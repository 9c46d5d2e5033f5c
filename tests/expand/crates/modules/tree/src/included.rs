#[derive(quillet::Display)]
pub enum Included {
    /// Fine
    Fine,
    Undocumented,
}
