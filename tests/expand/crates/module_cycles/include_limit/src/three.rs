include!("four.rs");
