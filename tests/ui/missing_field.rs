use quillet::Display;

/// Hello {nme}
#[derive(Display)]
pub struct Greeting {
    name: String,
}

#[derive(Display)]
#[quillet("Hello {nme}")]
pub struct Explicit {
    name: String,
}
