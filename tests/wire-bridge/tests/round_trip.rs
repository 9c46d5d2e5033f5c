//! The wire's round trip through the bridge itself: what the core encodes
//! comes back through src/bridge.rs as the tokens that went in (kinds,
//! texts, spacing, delimiters and spans), whether the core writes each
//! token out, refers to the input's, or mixes the two at any depth.

use wire_bridge::wire_echo;

macro_rules! same {
    ($($tokens:tt)*) => {{
        let (sent, made) = wire_echo!(made; $($tokens)*);
        assert_eq!(made, sent, "made anew");
        let (sent, copied) = wire_echo!(copied; $($tokens)*);
        assert_eq!(copied, sent, "referred to");
        let (sent, mixed) = wire_echo!(mixed; $($tokens)*);
        assert_eq!(mixed, sent, "made and referred to");
    }};
}

#[test]
fn every_kind_of_token_comes_back() {
    same!(a r#type _ 'a 'static é);
    same!(+ -> => :: ... ..= && || <<= # $ ? ~ @ ! , ;);
    same!("text \" \\ \n é" 'c' b'b' b"bytes" r#"raw "# 1 1.5e3 0x_ffu8 1_000i64);
    same!(a (b [c; 3] {d e} f) () [] {} g);
}

#[test]
fn joint_and_alone_come_back_as_they_went() {
    same!(a: ::b, c :: d, e < < f >> g);
}

#[test]
fn deep_nesting_comes_back() {
    same!(((((((((((((((((((((((((((((((((((((((((x)))))))))))))))))))))))))))))))))))))))));
    same!([{([{([{([{([{([{([{(y)}])}])}])}])}])}])}]);
}

#[test]
fn a_derive_input_comes_back() {
    same!(
        /// Timed out after {0}s: {reason}
        #[derive(Debug)]
        pub(crate) struct Timeout<'a, T: Clone + 'a, const N: usize = 3>(u64, &'a [T; N])
        where
            T: core::fmt::Debug;
    );
}
