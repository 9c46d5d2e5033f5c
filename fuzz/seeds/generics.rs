use quillet::Display;

/// {inner:?} and {0}
#[derive(Display)]
#[prefix_enum_doc_attributes]
/// Request
pub enum E<'a, T: ?Sized + 'a, const N: usize = 3>
where
    T: core::fmt::Debug,
{
    /// timed out after {0}s
    Timeout(u64),
    /// {inner:?}
    Named { inner: &'a T },
    /** block {0} */
    Arr([u8; N]),
}

#[derive(Debug, Display, Clone)]
#[quillet("{0} {1:>8.3}")]
struct T(u8, f32);

#[derive(Display)]
union U { a: u8 }
