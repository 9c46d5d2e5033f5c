use quillet::Display;

// Two hints of rustc's format-string parser place their suggestion on the
// literal's span without looking at its text: a `:` missing before `?`, and
// a `?` written before `#` or `x`. Off a message the derive rewrote, past
// text of several bytes, they would land inside a character, where rustc
// panics. An explicit message is then left as written, so rustc points at the
// right character.
#[derive(Display)]
#[quillet("日本日本{a?}")]
pub struct MissingColon {
    a: u8,
}

#[derive(Display)]
#[quillet("日本日本{a:?x}")]
pub struct Reordered {
    a: u8,
}

// A doc comment is never its source's text: the derive refuses the message
// itself, at the comment, when it holds more than ASCII.
/// 日本'{a?}
#[derive(Display)]
pub struct DocComment {
    a: u8,
}

// In ASCII no offset can land inside a character: rustc's own error stays.
/// plain {a?}
#[derive(Display)]
pub struct AsciiDoc {
    a: u8,
}

// `{a{{a}` hands `a` to a text that captures `a` itself: rustc's `redundant
// argument` points its note the same way.
#[derive(Display)]
#[quillet("ééééx{a{{a}")]
pub struct Redundant {
    a: u8,
}

/// é {a{{a}
#[derive(Display)]
pub struct RedundantDoc {
    a: u8,
}

// With arguments left over, rustc looks for printf's or a shell's syntax
// and points its suggestions the same way.
#[derive(Display)]
#[quillet("ééééé{a{b}}%d")]
pub struct Printf {
    a: u8,
    b: u8,
}

fn main() {}
