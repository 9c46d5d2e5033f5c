// args: --check
// Many derives on one long line; the diagnostic of the last is shortened.
use quillet::Display;
#[doc = "m0"] #[derive(Display)] struct S0; #[doc = "m1"] #[derive(Display)] struct S1; #[doc = "m2"] #[derive(Display)] struct S2; #[doc = "m3"] #[derive(Display)] struct S3; #[doc = "m4"] #[derive(Display)] struct S4; #[doc = "m5"] #[derive(Display)] struct S5; #[doc = "m6"] #[derive(Display)] struct S6; #[doc = "m7"] #[derive(Display)] struct S7; #[derive(Display)] enum Missing { A, B }
