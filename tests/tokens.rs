//! What the compiler hands a derive in less usual forms reaches the core and
//! comes back intact: the invisible groups that `macro_rules!` wraps around
//! `$ty`, `$vis` and `$meta`, a message that is a `$literal`, and nesting as
//! deep as the compiler itself takes.

use quillet::Display;

macro_rules! record {
    ($(#[$meta:meta])* $vis:vis struct $name:ident<$param:ident> { $($field:ident: $ty:ty),* }) => {
        $(#[$meta])*
        #[derive(Display)]
        $vis struct $name<$param> { $($field: $ty),* }
    };
}

record! {
    /// {left} and {right:?}
    pub struct Pair<T> { left: T, right: Option<[u8; 0x2]> }
}

macro_rules! with_message {
    ($message:literal, $name:ident, $field:ident) => {
        #[doc = $message]
        #[derive(Display)]
        struct $name {
            $field: u32,
        }
    };
}

with_message!("got {count} from a macro", FromMacro, count);

/// {0}
#[derive(Display)]
#[allow(unused_parens)]
struct Deep(((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((u8)))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))));

#[test]
fn invisible_groups_from_macro_rules() {
    assert_eq!(Pair { left: 1, right: Some([2, 3]) }.to_string(), "1 and Some([2, 3])");
    assert_eq!(FromMacro { count: 7 }.to_string(), "got 7 from a macro");
}

#[test]
fn deep_nesting() {
    assert_eq!(Deep(3).to_string(), "3");
}
