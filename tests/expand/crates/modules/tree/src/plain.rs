#[derive(quillet::Display)]
pub enum Plain {
    /// Fine
    Fine,
    Undocumented,
}
