// An identifier whose combining marks are out of canonical order: the
// derive sees it in normal form C, as the compiler hands it over.
use quillet::Display;

/// name {0}
#[derive(Display)]
pub struct Á̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖̖́́́́́́́́́́́́́́́́́́́́́́́́́́́́́́́́́́́́́́́(pub u8);
