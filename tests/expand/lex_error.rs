// args: --no-format FILE missing_file.rs
// not-rustc: a lexing error stops the compiler before any derive
/// Fine
#[derive(Display)]
struct Fine;

const S: &str = "never closed;
