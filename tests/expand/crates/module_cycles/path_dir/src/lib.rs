#[path = "sub"]
mod sub;
