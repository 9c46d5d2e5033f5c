use quillet::Display;

/// First line
/// second line
#[derive(Display)]
pub struct TwoLines;

// `#[doc(hidden)]` is a doc attribute too.
/// Hidden
#[doc(hidden)]
#[derive(Display)]
pub struct CommentAndHidden;
