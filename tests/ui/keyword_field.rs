use quillet::Display;

/// Unexpected {type}
#[derive(Display)]
pub struct Token {
    r#type: String,
}

#[derive(Display)]
pub enum Event {
    /// Unexpected {type} after {match}
    Token { r#type: String, r#match: u32 },
}

pub fn render(token: &Token, event: &Event) -> String {
    format!("{} {}", token, event)
}
