use quillet::Display;

/// Hello {nme}
#[derive(Display)]
pub struct Greeting {
    name: String,
}
