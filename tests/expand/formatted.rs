// args: FILE
// not-rustc: the layout is rustfmt's, whichever is installed
use quillet::Display;

/// The value {value:?} is out of range
#[derive(Display)]
pub struct OutOfRange<T> {
    value: T,
}
