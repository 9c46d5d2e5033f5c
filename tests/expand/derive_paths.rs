// args: --check
// Our derive under the names a file gives it.
use quillet::Display as Shown;
use quillet as q;
extern crate quillet as doc;

/// Shown {nope}
#[derive(Shown)]
pub struct Renamed;

/// Aliased {missing}
#[derive(q::Display)]
pub struct Aliased;

/// Through extern crate {absent}
#[derive(doc::Display, Debug)]
pub struct Extern;
