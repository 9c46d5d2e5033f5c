#[derive(quillet::Display)]
pub enum NotReached {
    Undocumented,
}
