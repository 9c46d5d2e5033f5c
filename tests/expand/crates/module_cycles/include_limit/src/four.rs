/// Never reached: {nothing}
#[derive(quillet::Display)]
pub struct Deep;
