// Derives nested in the array lengths of derived items: each expands on
// the tokens of its own item.
use quillet::Display;

/// outer {0:?}
#[derive(Display)]
pub struct Outer([u8; {
    /// middle
    #[derive(Display)]
    struct Middle([u8; {
        /// inner {x}
        #[derive(Display)]
        struct Inner { x: u8 }
        2
    }]);
    3
}]);
