mod part;
fn main() {}
