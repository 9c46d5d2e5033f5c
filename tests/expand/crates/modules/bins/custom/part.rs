#[derive(quillet::Display)]
pub enum Part {
    Undocumented,
}
