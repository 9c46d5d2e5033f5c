include!("lib.rs");
include!("lib.rs");
