include!("three.rs");
