// Small versions of inputs that once cost quadratic time in the tool.
/// caf\u{e9} {x}
#[derive(Display)] struct á̖̖̖́́ { x: u8 } #[derive(Display)] #[doc = "m"] struct B; #[derive(quillet::Display)] #[doc = "{0}"] struct C(u8);
const X: u32 = 0b1010;
