// args: --check
use quillet::Display;

/// Unexpected {r#type}
#[derive(Display)]
pub struct Token {
    r#type: String,
}
