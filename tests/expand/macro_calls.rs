// Derives inside macro calls are the macro's business: not previewed.
// macro-made: Coded
use quillet::Display;

macro_rules! swallow {
    ($($t:tt)*) => {};
}

macro_rules! with_code {
    ($(#[$m:meta])* pub struct $name:ident;) => {
        $(#[$m])* pub struct $name(pub u8);
    };
}

swallow! {
    #[derive(Display)]
    pub enum Gone { Never }
}

with_code! {
    /// Failed with {0}
    #[derive(Display)]
    pub struct Coded;
}

pub const TEXT: &str = stringify!(#[derive(Display)] struct Text;);

pub fn check(ok: bool) {
    if !(ok) {
        /// Expanded: {0}
        #[derive(Display)]
        struct Local(u8);
    }
}
