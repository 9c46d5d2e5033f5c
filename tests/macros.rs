//! Types defined by a macro of the user's: the message and the fields may come
//! from the macro's caller or from its body, in any mix, and each placeholder
//! must still find its field.

/// The message from the caller, the fields in the macro body.
macro_rules! tuple_fields_in_body {
    ($(#[$m:meta])* $name:ident) => {
        $(#[$m])*
        #[derive(quillet::Display)]
        pub struct $name(pub u64);
    };
}
tuple_fields_in_body!(/// timed out after {0}s
                      TimeoutA);

macro_rules! named_fields_in_body {
    ($(#[$m:meta])* $name:ident) => {
        $(#[$m])*
        #[derive(quillet::Display)]
        pub struct $name {
            pub host: &'static str,
        }
    };
}
named_fields_in_body!(/// cannot reach {host}
                      UnreachableA);

/// The fields from the caller, the message in the macro body.
macro_rules! tuple_message_in_body {
    ($name:ident($ty:ty)) => {
        /// timed out after {0}s
        #[derive(quillet::Display)]
        pub struct $name(pub $ty);
    };
}
tuple_message_in_body!(TimeoutB(u64));

macro_rules! named_message_in_body {
    ($name:ident { $field:ident: $ty:ty }) => {
        /// cannot reach {host}
        #[derive(quillet::Display)]
        pub struct $name {
            pub $field: $ty,
        }
    };
}
named_message_in_body!(UnreachableB { host: &'static str });

/// Both from the caller.
macro_rules! tuple_both_from_caller {
    ($(#[$m:meta])* $name:ident($ty:ty)) => {
        $(#[$m])*
        #[derive(quillet::Display)]
        pub struct $name(pub $ty);
    };
}
tuple_both_from_caller!(/// timed out after {0}s
                        TimeoutC(u64));

macro_rules! named_both_from_caller {
    ($(#[$m:meta])* $name:ident { $field:ident: $ty:ty }) => {
        $(#[$m])*
        #[derive(quillet::Display)]
        pub struct $name {
            pub $field: $ty,
        }
    };
}
named_both_from_caller!(/// cannot reach {host}
                        UnreachableC { host: &'static str });

macro_rules! whole_item_from_caller {
    ($item:item) => {
        #[derive(quillet::Display)]
        $item
    };
}
whole_item_from_caller! {
    /// {0} of {total}
    pub enum ProgressD {
        /// step {0} of {1}
        Step(u8, u8),
        /// {done} done
        Done { done: u8 },
    }
}

/// Both in the macro body.
macro_rules! both_in_body {
    () => {
        /// timed out after {0}s
        #[derive(quillet::Display)]
        pub struct TimeoutE(pub u64);

        /// cannot reach {host}
        #[derive(quillet::Display)]
        pub struct UnreachableE {
            pub host: &'static str,
        }
    };
}
both_in_body!();

/// An enum whose variants come from the caller, the messages too.
macro_rules! enum_from_caller {
    ($name:ident { $($(#[$m:meta])* $variant:ident($ty:ty)),* $(,)? }) => {
        #[derive(quillet::Display)]
        pub enum $name {
            $($(#[$m])* $variant($ty),)*
        }
    };
}
enum_from_caller!(LimitF {
    /// over by {0}
    Over(u32),
    /// under by {0}
    Under(u32),
});

#[test]
fn every_mix_of_caller_and_body_prints_its_message() {
    let cases: &[(String, &str)] = &[
        (TimeoutA(3).to_string(), "timed out after 3s"),
        (UnreachableA { host: "db" }.to_string(), "cannot reach db"),
        (TimeoutB(4).to_string(), "timed out after 4s"),
        (UnreachableB { host: "cache" }.to_string(), "cannot reach cache"),
        (TimeoutC(5).to_string(), "timed out after 5s"),
        (UnreachableC { host: "queue" }.to_string(), "cannot reach queue"),
        (ProgressD::Step(1, 3).to_string(), "step 1 of 3"),
        (ProgressD::Done { done: 7 }.to_string(), "7 done"),
        (TimeoutE(6).to_string(), "timed out after 6s"),
        (UnreachableE { host: "dns" }.to_string(), "cannot reach dns"),
        (LimitF::Over(2).to_string(), "over by 2"),
        (LimitF::Under(9).to_string(), "under by 9"),
    ];
    for (actual, expected) in cases {
        assert_eq!(actual, expected);
    }
}
