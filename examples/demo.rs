//! A tour of `#[derive(Display)]`: run with `cargo run --example demo`.

use quillet::Display;

/// Hello {name}, you have {count} new messages
#[derive(Display)]
struct Greeting {
    name: String,
    count: usize,
}

/// Request failed
#[derive(Display)]
#[prefix_enum_doc_attributes]
enum RequestError {
    /// timed out after {0}s
    Timeout(u64),
    /// {method} {path} answered {status}
    Status { method: &'static str, path: String, status: u16 },
    /// connection refused
    Refused,
}

/// {0:>8.3} | {1:?}
#[derive(Display)]
struct Row<T: std::fmt::Debug>(f64, T);

/**
 * A block comment:
 * only its stars and indentation go, {{braces}} stay escaped.
 */
#[derive(Display)]
struct Block;

/// This doc comment is not the message.
#[derive(Display)]
#[quillet("{left} vs {right} (an explicit message wins over the doc comment)")]
struct Versus {
    left: &'static str,
    right: &'static str,
}

fn main() {
    println!("{}", Greeting { name: "Ada".into(), count: 3 });
    println!("{}", RequestError::Timeout(30));
    let status = RequestError::Status { method: "GET", path: "/health".into(), status: 503 };
    println!("{}", status);
    println!("{}", RequestError::Refused);
    println!("{}", Row(1234.5678, Some("ratio")));
    println!("{}", Block);
    println!("{}", Versus { left: "doc comments", right: "attributes" });
}
