use quillet::Display;

#[derive(Display)]
#[prefix_enum_doc_attributes]
pub enum Failure {
    /// Timed out after {0}s
    Timeout(u32),
}

// The enum's own message is read before the variant's faulty attribute.
#[derive(Display)]
#[prefix_enum_doc_attributes]
pub enum FaultyVariant {
    #[quillet(x)]
    Timeout,
}
