extern crate mydoc;
use mydoc::Display as Shown;

/// In a test {missing}
#[derive(Shown)]
struct InTest;

#[test]
fn shown() {
    let _ = InTest.to_string();
}
