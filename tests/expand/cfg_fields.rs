// args: --check --cfg flag --cfg mode="fast" --features std
// Fields that cfg keeps or removes, and attributes that cfg_attr writes.
use quillet::Display;

// A derive that cfg_attr writes counts, with the attributes it writes.
#[cfg_attr(feature = "std", derive(Display), ignore_extra_doc_attributes)]
/// First line {missing}
/// Second line
pub struct FromCfgAttr;

#[derive(Display)]
pub struct Fields {
    #[cfg(feature = "std")]
    pieces: Vec<u8>,
    #[cfg(not(feature = "std"))]
    pieces: [u8; 4],
    #[cfg(windows)]
    handle: u32,
}

// A message naming a field that is cfg'd out: rustc rejects it.
#[derive(Display)]
#[cfg_attr(any(flag, windows), doc = "Pieces {pieces:?}, handle {handle}")]
pub struct Named {
    #[cfg_attr(mode = "fast", allow(dead_code))]
    pieces: Vec<u8>,
    #[cfg(windows)]
    handle: u32,
}

// Arms for the variants and fields that stay: `_0` is the `u16`.
#[derive(Display)]
pub enum Arms {
    /// kept {0}
    #[cfg(unix)]
    Kept(#[cfg(windows)] u8, u16),
    /// gone
    #[cfg(windows)]
    Gone,
}
