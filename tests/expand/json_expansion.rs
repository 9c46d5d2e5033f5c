// args: --message-format=json
// Errors of the derive itself, as rustc's JSON: a span over several lines,
// a panic with its help, a lexed file's byte offsets past multibyte text.
use quillet::Display;

/// Ça coûte {0} €
#[derive(Display)]
pub struct Price(u32);

#[derive(Display)]
pub enum Missing {
    Timeout,
    Closed,
}

#[derive(Display)]
#[quillet = "x"]
pub struct Malformed;
