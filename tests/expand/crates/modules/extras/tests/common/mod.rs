#[derive(quillet::Display)]
pub enum Common {
    /// Fine
    Fine,
    Undocumented,
}
