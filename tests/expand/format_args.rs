// args: --check
// printed-resolved: StarPrecision NonAscii Captured StarAtIt StarRewritten OneNeverUsed
use quillet::Display;

/// open {0:? here
#[derive(Display)]
pub struct OpenSpec(u8);

/// unescaped { b
#[derive(Display)]
pub struct Unescaped {
    b: u8,
}

/// stray } brace
#[derive(Display)]
pub struct Stray;

#[derive(Display)]
#[quillet("stray } brace")]
pub struct StrayAtIt;

/// empty {}
#[derive(Display)]
pub struct NoArgument;

#[derive(Display)]
#[quillet("{} and {}")]
pub struct TwoHoles;

/// {0:>1$}
#[derive(Display)]
pub struct WidthPastTheEnd(usize);

/// {0:.*}
#[derive(Display)]
pub struct StarPrecision(usize);

/// {0.x} { 0 } {0:++}
#[derive(Display)]
pub struct ParserErrors(u8);

/// {0:>>>}
#[derive(Display)]
pub struct Alignment(u8);

#[derive(Display)]
#[quillet("{x:é} fine")]
pub struct NonAscii {
    x: u8,
}

#[derive(Display)]
#[quillet(r#"{r#type} ü"#)]
pub struct RawName;

#[derive(Display)]
#[quillet("{:.*}")]
pub struct StarAtIt;

#[derive(Display)]
#[quillet("{a} {b:.*}")]
pub struct StarRewritten {
    a: usize,
    b: usize,
}

/// {a{b}}
#[derive(Display)]
pub struct NeverUsed {
    a: u8,
    b: u8,
}

/// {a{{b}
#[derive(Display)]
pub struct OneNeverUsed {
    a: u8,
    b: u8,
}

#[derive(Display)]
pub enum Captured {
    /// {a:>nope$}
    Width { a: u8 },
    #[quillet("{:?} {y} {a}")]
    Positional { a: u8 },
    /// {type}
    Keyword,
    /// {a} {_}
    Underscore { a: u8 },
}
