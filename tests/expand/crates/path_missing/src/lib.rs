#[path = "nowhere.rs"]
pub mod gone;
mod fine;
