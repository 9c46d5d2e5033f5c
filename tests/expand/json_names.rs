// args: --message-format=json
// Unknown placeholders as rustc's JSON: a label, and a suggestion.
use quillet::Display;

#[derive(Display)]
pub enum Failure {
    /// at {x} and {y:?}
    Named { x: u8 },
    /**
     * typo {hots}
     */
    Host { host: String },
}
