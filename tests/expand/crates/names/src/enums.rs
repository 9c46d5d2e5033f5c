enum Kind {
    Alpha,
}
use self::Kind::*;
use std::f64::consts::*;

/// {Alpha} is a variant, {PI} a std constant, {lowered} nothing
#[derive(quillet::Display)]
pub struct Variants(());
