mod child;
#[derive(quillet::Display)]
pub enum Sibling {
    /// Fine
    Fine,
    Undocumented,
}
