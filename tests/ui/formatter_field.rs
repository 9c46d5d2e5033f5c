use quillet::Display;

/// Written by {formatter}
#[derive(Display)]
pub struct Report {
    formatter: String,
}

#[derive(Display)]
pub enum Event {
    /// Written by {formatter}
    Report { formatter: String },
}

pub fn render(report: &Report, event: &Event) -> String {
    format!("{} {}", report, event)
}
