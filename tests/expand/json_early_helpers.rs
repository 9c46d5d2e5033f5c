// args: --message-format=json
// Helper attributes above the derive that brings them in: rustc's
// legacy_derive_helpers, denied by default, with its note on the first one
// only; after the derive they are fine. The derive still runs.
use quillet::Display;

/// Hello.
#[ignore_extra_doc_attributes]
#[derive(Debug, Display)]
pub struct Before;

#[prefix_enum_doc_attributes]
/// One of them.
#[derive(Display)]
pub enum TwoLinesAbove {
    /// The first.
    First,
}

/// Fine.
#[derive(Display)]
#[ignore_extra_doc_attributes]
pub struct After;

/// Two on a line, and an allow on the item that rustc does not read.
#[allow(legacy_derive_helpers)]
#[quillet(x)] #[quillet]
#[derive(Display)]
pub struct Two;

/// Made by cfg_attr, far above.
#[cfg_attr(all(), ignore_extra_doc_attributes)]
///
///
#[derive(quillet::Display)]
pub struct Far;
