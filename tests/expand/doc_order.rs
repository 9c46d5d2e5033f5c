// args: --check
use quillet::Display;

// `#[doc(hidden)]` is a second doc attribute.
#[derive(Display)]
#[doc(hidden)]
/// Hidden
pub struct Hidden;

// With the flag, the first doc attribute must be the message.
#[derive(Display)]
#[ignore_extra_doc_attributes]
#[doc(hidden)]
/// Hidden
pub struct HiddenFirst;

// The order that works.
#[derive(Display)]
#[ignore_extra_doc_attributes]
/// Shown
#[doc(hidden)]
pub struct HiddenAfter;

#[derive(Display)]
pub enum Lines {
    /// Two lines
    /// of doc
    Two,
}
