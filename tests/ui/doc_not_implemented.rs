use quillet::Display;

#[doc(hidden)]
/// Hidden
#[derive(Display)]
#[ignore_extra_doc_attributes]
pub struct HiddenFirst;
