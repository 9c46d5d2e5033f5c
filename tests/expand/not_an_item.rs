// not-rustc: the compiler adds labels to this error
/// A function
#[derive(Display)]
fn f() {}
