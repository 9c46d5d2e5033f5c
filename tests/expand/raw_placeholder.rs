// args: --check
use quillet::Display;

/// Unexpected {r#type}
#[derive(Display)]
pub struct Token {
    r#type: String,
}

#[derive(Display)]
#[quillet("say \"hi\" to {r#match}")]
pub struct Match {
    r#match: String,
}

// One error for each message, at its first `{r#`.
#[derive(Display)]
pub enum Keywords {
    /// {r#type} and {r#match}
    Both { r#type: u8, r#match: u8 },
    /// just {r#fn}
    One { r#fn: u8 },
}
