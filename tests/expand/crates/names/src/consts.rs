pub const DEPTH: u32 = 2;
pub static TITLE: &str = "t";
pub struct Unit;
