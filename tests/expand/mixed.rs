use quillet::Display;

/// Could not reach {host} after {attempts} attempts
#[derive(Debug, Display)]
pub struct Unreachable {
    host: String,
    attempts: u32,
}

/// What went wrong
#[derive(Display)]
pub enum Missing {
    Timeout,
    Closed,
}

#[derive(Display)]
#[quillet = "x"]
pub struct Malformed;

pub mod nested {
    /// Disk {0} is full
    #[derive(quillet::Display, Clone)]
    pub struct DiskFull(pub u8);

    pub fn body() {
        #[derive(::quillet::Display)]
        enum Local {
            /// a local failure
            Failed,
        }
        let _ = Local::Failed;
    }
}

#[derive(Display)] pub union Views { int: u32,
    float: f32 }

#[derive(Debug)]
struct NotDerived;
