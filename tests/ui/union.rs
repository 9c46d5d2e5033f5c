use quillet::Display;

/// Both views of one word
#[derive(Display)]
pub union Documented {
    int: u32,
}

#[derive(Display)]
pub union Public {
    int: u32,
}

#[derive(Display)]
union Private {
    int: u32,
}
