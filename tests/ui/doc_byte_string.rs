use quillet::Display;

// rustc itself only warns about this form (a future hard error), and still
// hands it to the derive, which cannot use it.
#[doc = b"bytes"]
#[derive(Display)]
pub struct ByteString;
