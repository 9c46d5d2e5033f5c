use quillet::Display;

#[derive(Display)]
#[quillet]
pub struct BarePath;

#[derive(Display)]
#[quillet = "x"]
pub struct NameValue;

#[derive(Display)]
#[quillet(x)]
pub struct NotALiteral;

#[derive(Display)]
#[quillet()]
pub struct Empty;

#[derive(Display)]
#[quillet("a", x)]
pub struct TrailingTokens;

#[derive(Display)]
#[quillet(b"x")]
pub struct ByteString;

// Only the first `quillet` attribute is read, and it is malformed.
#[derive(Display)]
#[quillet(x)]
#[quillet("fine")]
pub struct FirstIsMalformed;
