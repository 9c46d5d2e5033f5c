// args: --check --cfg flag --cfg mode="fast" --features std
// Items, variants and modules that cfg keeps or removes, as rustc does
// before the derive runs.
use quillet::Display;

// Removed: no preview, and not the union's error.
#[cfg(not(unix))]
#[derive(Display)]
union Elsewhere { a: u8 }

// The cfg that holds is gone from the input: the error starts at `pub`.
#[cfg(all(unix, feature = "std"))]
#[derive(Display)]
pub enum Kept {
    Timeout,
}

#[cfg_attr(feature = "alloc", derive(Display))]
union NotDerived { a: u8 }

#[derive(Display)]
pub enum Variants {
    /// fine
    A,
    #[cfg(windows)]
    B,
    #[cfg(unix)]
    C,
}

mod gone {
    #![cfg(windows)]
    #[derive(quillet::Display)]
    pub union G { a: u8 }
}

#[cfg(test)]
mod tests {
    #[derive(quillet::Display)]
    union T { a: u8 }
}
