use quillet::Display;

// A message the shorthand rewrote is no longer the text under its literal's
// span, so rustc must never look inside that span: the rewritten literal
// spans its whole attribute, and rustc points at all of it.
#[derive(Display)]
#[quillet("ééé {x:.*}")]
pub struct Count {
    x: u8,
}

#[derive(Display)]
#[doc = "{x:>1$} é"]
pub struct Width {
    x: u8,
}

/// é {x} }
#[derive(Display)]
pub struct Unmatched {
    x: u8,
}

// An unknown trait is the one fault rustc locates without that check, and
// lands inside a multi-byte character, where it panics: such a message is
// left as written, and rustc points at the trait.
#[derive(Display)]
#[quillet("{x:é}")]
pub struct UnknownTrait {
    x: u8,
}

#[derive(Display)]
#[doc = "{x:é}"]
pub struct DocAttribute {
    x: u8,
}

#[derive(Display)]
#[quillet("{abc}ééé{y:Q}")]
pub struct AfterWideText {
    abc: u8,
    y: u8,
}

#[derive(Display)]
#[quillet("{long_name:Q}")]
pub struct Ascii {
    long_name: u8,
}

// A doc comment's text is cleaned, so it is never its source's: the derive
// refuses the trait itself, at the comment.
/// ééé {x:é}
#[derive(Display)]
pub struct DocComment {
    x: u8,
}

// A message left as written keeps its literal's span, so rustc points at
// the fault inside it.
#[derive(Display)]
#[quillet("é {:é}")]
pub struct Unchanged;

#[derive(Display)]
#[doc = r"é {:Q}"]
pub struct UnchangedRaw;

fn main() {}
