mod inner;
#[derive(quillet::Display)]
pub enum Nested {
    /// Fine
    Fine,
    Undocumented,
}
