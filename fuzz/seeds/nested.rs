use quillet::Display;

/// outer {0}
#[derive(Display)]
struct Outer([u8; {
    /// inner
    #[derive(Display)]
    struct Inner;
    3
}]);
