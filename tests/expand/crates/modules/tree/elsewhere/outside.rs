// Read as a mod.rs: its modules are its siblings.
mod beside;
#[derive(quillet::Display)]
pub enum Outside {
    /// Fine
    Fine,
    Undocumented,
}
