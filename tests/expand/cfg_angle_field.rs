// args: --check
// A cfg'd-out field whose type holds a comma inside `<…>` goes whole.
use quillet::Display;

/// it
#[derive(Display)]
pub struct D<'a> {
    #[cfg(not(u64_digit))]
    it: core::slice::Chunks<'a, u32>,
    #[cfg(u64_digit)]
    it: core::slice::Iter<'a, u64>,
}
