use quillet::Display;

// Twelve type parameters whose FNV-1a hashes agree in their low five bits:
// the bounds still come in declaration order, and a written predicate gets
// its bound wherever it stands.
/// {0}
#[derive(Display)]
pub struct Colliding<Taaaaaaaaaaaa, TaaAaaaaaaaaa, TaaaaaAaaaaaa, TaaAaaAaaaaaa, TaaaaaaaaAaaa, TaaAaaaaaAaaa,
                     TaaaaaAaaAaaa, TaaAaaAaaAaaa, TaaaaaaaaaaaA, TaaAaaaaaaaaA, TaaaaaAaaaaaA, TaaAaaAaaaaaA>(
    Taaaaaaaaaaaa,
    core::marker::PhantomData<(TaaAaaaaaaaaa, TaaaaaAaaaaaa, TaaAaaAaaaaaa, TaaaaaaaaAaaa, TaaAaaaaaAaaa,
                               TaaaaaAaaAaaa, TaaAaaAaaAaaa, TaaaaaaaaaaaA, TaaAaaaaaaaaA, TaaaaaAaaaaaA, TaaAaaAaaaaaA)>,
)
where
    TaaaaaAaaAaaa: Clone,
    TaaAaaAaaaaaA: 'static;

// A placeholder for each of many fields, in another order than theirs.
/// {f11} {f3} {f0} {f7} {f10} {f1} {f9} {f4} {f8} {f2} {f6} {f5}
#[derive(Display)]
pub struct Wide {
    f0: u8,
    f1: u8,
    f2: u8,
    f3: u8,
    f4: u8,
    f5: u8,
    f6: u8,
    f7: u8,
    f8: u8,
    f9: u8,
    f10: u8,
    f11: u8,
}

// The enum's message in every arm, its placeholder bound to each variant's field.
/// Failed with {code}
#[derive(Display)]
#[prefix_enum_doc_attributes]
pub enum Prefixed {
    /// reading
    Read { code: i32 },
    /// writing {path}
    Write { code: i32, path: String },
    /// closing
    Close { code: u8 },
}
