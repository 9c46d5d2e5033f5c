#[path = "/proc/self/mem"]
mod memory;
