#[derive(quillet::Display)]
pub enum AlsoGone {
    /// Fine
    Fine,
    Undocumented,
}
