#[path = "me.rs"] mod me;
