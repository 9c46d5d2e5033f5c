#[path = "."]
mod here;
