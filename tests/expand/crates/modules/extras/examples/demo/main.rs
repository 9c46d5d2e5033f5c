mod extra;
fn main() {}
