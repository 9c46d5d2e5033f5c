// args: --no-format -
// not-rustc: read from standard input
/// From standard input
#[derive(Display)]
struct Piped;
