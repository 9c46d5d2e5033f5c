#[derive(quillet::Display)]
pub enum Renamed {
    /// Fine
    Fine,
    Undocumented,
}
