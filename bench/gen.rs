//! Writes the sources of the benchmark crates (see `bench/run`). A single
//! file with no dependency, so the harness needs nothing but rustc to build it:
//!
//!     gen lib quillet|hand|derive_more|trivial N   the items, to stdout
//!     gen trivial-derive                           the Rust-only trivial proc macro
//!     gen verify N CRATE...                        a `main` comparing the crates' texts
//!     gen project quillet|hand|derive_more|thiserror N
//!                                                  a small program with serde and clap, N types
//!
//! Per item `i` there are three types, generic for every tenth item:
//! a struct with two named fields, a tuple struct, and an enum with a tuple,
//! a named and a unit variant. Every flavour prints the same text; `verify`
//! checks that against the texts computed here.

use std::env;
use std::fmt::Write as _;
use std::process::exit;

#[derive(Clone, Copy, PartialEq)]
enum Flavour {
    Quillet,
    Hand,
    DeriveMore,
    Trivial,
}

fn generic(i: usize) -> bool {
    i % 10 == 0
}

/// The messages of item `i`, in the form each flavour writes them.
struct Messages {
    record: String, // {name} {count}
    point: String,  // {0} {1}
    timeout: String, // {0}
    status: &'static str, // {method} {path} {status}
    refused: &'static str,
}

fn messages(i: usize) -> Messages {
    Messages {
        record: format!("record {i}: {{name}} holds {{count:>4}} entries"),
        point: format!("point {i} at ({{0}}, {{1:?}})"),
        timeout: format!("item {i} timed out after {{0}}s"),
        status: "{method} {path} answered {status}",
        refused: "connection refused",
    }
}

/// A message with its named placeholders made positional, plus the
/// arguments in order, as `write!` and derive_more take them.
fn positional(message: &str, prefix: &str) -> (String, Vec<String>) {
    let mut text = String::new();
    let mut args = Vec::new();
    let mut rest = message;
    while let Some(open) = rest.find('{') {
        text.push_str(&rest[..open]);
        let close = rest[open..].find('}').expect("closed placeholder") + open;
        let inner = &rest[open + 1..close];
        let (name, spec) = match inner.find(':') {
            Some(colon) => (&inner[..colon], &inner[colon..]),
            None => (inner, ""),
        };
        let arg = if name.bytes().all(|b| b.is_ascii_digit()) {
            format!("{prefix}{name}")
        } else {
            format!("{}{name}", if prefix == "self." { "self." } else { "" })
        };
        args.push(arg);
        text.push('{');
        text.push_str(spec);
        text.push('}');
        rest = &rest[close + 1..];
    }
    text.push_str(rest);
    (text, args)
}

fn write_call(message: &str, prefix: &str) -> String {
    let (text, args) = positional(message, prefix);
    if args.is_empty() {
        format!("f.write_str({text:?})")
    } else {
        format!("write!(f, {text:?}, {})", args.join(", "))
    }
}

fn derive_more_attr(message: &str) -> String {
    let (text, args) = positional(message, "_");
    let mut attr = format!("#[display(fmt = {text:?}");
    for arg in args {
        attr.push_str(", ");
        attr.push_str(&arg);
    }
    attr.push_str(")]");
    attr
}

fn item(out: &mut String, i: usize, flavour: Flavour) {
    let m = messages(i);
    let g = generic(i);
    let (tp, ta) = if g { ("<T>", "<T>") } else { ("", "") };
    let (ep, ea) = if g { ("<E>", "<E>") } else { ("", "") };
    let name_ty = if g { "T" } else { "String" };
    let first_ty = if g { "T" } else { "i32" };
    let timeout_ty = if g { "E" } else { "u64" };
    let derive = match flavour {
        Flavour::Hand => "",
        _ => "#[derive(Display)]\n",
    };
    let attr = |message: &str| if flavour == Flavour::DeriveMore { format!("{}\n", derive_more_attr(message)) } else { String::new() };
    // Every flavour keeps the doc comments, as a user documents the types:
    // for quillet they are the messages, for the others only documentation.
    let doc = |message: &str, indent: &str| format!("{indent}/// {message}\n");

    out.push_str(&doc(&m.record, ""));
    let _ = write!(out, "{derive}{}pub struct Record{i}{tp} {{\n    pub name: {name_ty},\n    pub count: u32,\n}}\n\n", attr(&m.record));
    out.push_str(&doc(&m.point, ""));
    let _ = write!(out, "{derive}{}pub struct Point{i}{tp}(pub {first_ty}, pub f64);\n\n", attr(&m.point));
    let _ = write!(out, "/// Failures of item {i}\n{derive}pub enum Failure{i}{ep} {{\n");
    out.push_str(&doc(&m.timeout, "    "));
    let _ = write!(out, "{}    Timeout({timeout_ty}),\n", indent(&attr(&m.timeout)));
    out.push_str(&doc(m.status, "    "));
    let _ = write!(out, "{}    Status {{ method: &'static str, path: String, status: u16 }},\n", indent(&attr(m.status)));
    out.push_str(&doc(m.refused, "    "));
    let _ = write!(out, "{}    Refused,\n}}\n\n", indent(&attr(m.refused)));

    if flavour != Flavour::Hand {
        return;
    }
    let ip = if g { "<T: fmt::Display>" } else { "" };
    let eip = if g { "<E: fmt::Display>" } else { "" };
    let _ = write!(
        out,
        "impl{ip} fmt::Display for Record{i}{ta} {{\n    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {{\n        {}\n    }}\n}}\n\n",
        write_call(&m.record, "self.")
    );
    let _ = write!(
        out,
        "impl{ip} fmt::Display for Point{i}{ta} {{\n    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {{\n        {}\n    }}\n}}\n\n",
        write_call(&m.point, "self.")
    );
    let _ = write!(
        out,
        "impl{eip} fmt::Display for Failure{i}{ea} {{\n    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {{\n        match self {{\n            \
         Self::Timeout(_0) => {},\n            \
         Self::Status {{ method, path, status }} => {},\n            \
         Self::Refused => {},\n        }}\n    }}\n}}\n\n",
        write_call(&m.timeout, "_"),
        write_call(m.status, ""),
        write_call(m.refused, "")
    );
}

fn indent(text: &str) -> String {
    if text.is_empty() {
        String::new()
    } else {
        format!("    {text}")
    }
}

fn lib(flavour: Flavour, n: usize) -> String {
    let mut out = String::with_capacity(n * 900);
    out.push_str("//! Generated by quillet's bench/gen.rs: do not edit.\n#![allow(dead_code)]\n\n");
    out.push_str(match flavour {
        Flavour::Quillet => "use quillet::Display;\n\n",
        Flavour::Hand => "use std::fmt;\n\n",
        Flavour::DeriveMore => "use derive_more::Display;\n\n",
        Flavour::Trivial => "use trivial_derive::Display;\n\n",
    });
    for i in 0..n {
        item(&mut out, i, flavour);
    }
    out
}

/// A derive named like quillet's, with the same helper attributes, that
/// expands to nothing: the floor of any proc-macro build.
fn trivial_derive() -> String {
    "//! Generated by quillet's bench/gen.rs: a Rust-only derive that emits nothing.\n\
     extern crate proc_macro;\n\
     use proc_macro::TokenStream;\n\n\
     #[proc_macro_derive(Display, attributes(ignore_extra_doc_attributes, prefix_enum_doc_attributes, quillet))]\n\
     pub fn derive_error(_input: TokenStream) -> TokenStream {\n    TokenStream::new()\n}\n"
        .to_string()
}

/// The values `verify` builds item `i` from, and the texts they must print.
fn samples(i: usize) -> Vec<(String, String)> {
    let (name, count, x, y, secs) = (format!("name{i}"), i as u32 * 7 % 1000, i as i32 - 3, 0.25 + i as f64, i as u64 + 30);
    let g = generic(i);
    let fail = if g { format!("Failure{i}::<u64>") } else { format!("Failure{i}") };
    vec![
        (
            format!("Record{i} {{ name: {name:?}.to_string(), count: {count} }}"),
            format!("record {i}: {name} holds {count:>4} entries"),
        ),
        (format!("Point{i}({x}, {y:?})"), format!("point {i} at ({x}, {y:?})")),
        (format!("{fail}::Timeout({secs})"), format!("item {i} timed out after {secs}s")),
        (
            format!("{fail}::Status {{ method: \"GET\", path: \"/p/{i}\".to_string(), status: {} }}", 200 + i % 300),
            format!("GET /p/{i} answered {}", 200 + i % 300),
        ),
        (format!("{fail}::Refused"), "connection refused".to_string()),
    ]
}

fn verify(n: usize, crates: &[String]) -> String {
    let mut out = String::from("//! Generated by quillet's bench/gen.rs: every crate must print the expected text.\n\nfn main() {\n    let mut bad = 0;\n    let mut seen = 0;\n");
    for i in 0..n {
        for (value, expected) in samples(i) {
            for krate in crates {
                let _ = writeln!(
                    out,
                    "    {{ let got = {{ use {krate}::*; {value}.to_string() }}; seen += 1; if got != {expected:?} {{ bad += 1; eprintln!(\"{krate}: {{:?}} != {{:?}}\", got, {expected:?}); }} }}"
                );
            }
        }
    }
    let _ = writeln!(out, "    println!(\"{{}} texts compared, {{}} differ\", seen, bad);\n    if bad > 0 {{ std::process::exit(1); }}\n    println!(\"e.g. {{}}\", {{ use {}::*; Record1 {{ name: \"name1\".to_string(), count: 7 }}.to_string() }});\n}}", crates[0]);
    out
}

/// A program as users write them: N types that derive serde's traits beside
/// their `Display` (half of them structs, half enums), and clap's `Parser`.
fn project(flavour: &str, n: usize) -> String {
    let mut out = String::from("//! Generated by quillet's bench/gen.rs: do not edit.\n#![allow(dead_code)]\n\n");
    out.push_str("use clap::Parser;\nuse serde::{Deserialize, Serialize};\n");
    let display = match flavour {
        "quillet" => "use quillet::Display;\n",
        "derive_more" => "use derive_more::Display;\n",
        "thiserror" => "use thiserror::Error;\n",
        _ => "use std::fmt;\n",
    };
    out.push_str(display);
    out.push('\n');
    let derive = match flavour {
        "hand" => "",
        "thiserror" => ", Error",
        _ => ", Display",
    };
    let attr = |message: &str, indent: &str| match flavour {
        "derive_more" => format!("{indent}{}\n", derive_more_attr(message)),
        "thiserror" => format!("{indent}#[error({message:?})]\n"),
        _ => String::new(),
    };
    for k in 0..n {
        let m = messages(k);
        if k % 2 == 0 {
            let _ = write!(
                out,
                "/// {0}\n#[derive(Debug, Clone, Serialize, Deserialize{derive})]\n{1}pub struct Record{k} {{\n    pub name: String,\n    pub count: u32,\n}}\n\n",
                m.record,
                attr(&m.record, "")
            );
            if flavour == "hand" {
                let _ = write!(
                    out,
                    "impl fmt::Display for Record{k} {{\n    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {{\n        {}\n    }}\n}}\n\n",
                    write_call(&m.record, "self.")
                );
            }
        } else {
            let _ = write!(out, "/// Failures of type {k}\n#[derive(Debug, Clone, Serialize, Deserialize{derive})]\npub enum Failure{k} {{\n");
            let _ = write!(out, "    /// {}\n{}    Timeout(u64),\n", m.timeout, attr(&m.timeout, "    "));
            let _ = write!(out, "    /// {}\n{}    Status {{ method: String, path: String, status: u16 }},\n", m.status, attr(m.status, "    "));
            let _ = write!(out, "    /// {}\n{}    Refused,\n}}\n\n", m.refused, attr(m.refused, "    "));
            if flavour == "hand" {
                let _ = write!(
                    out,
                    "impl fmt::Display for Failure{k} {{\n    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {{\n        match self {{\n            \
                     Self::Timeout(_0) => {},\n            \
                     Self::Status {{ method, path, status }} => {},\n            \
                     Self::Refused => {},\n        }}\n    }}\n}}\n\n",
                    write_call(&m.timeout, "_"),
                    write_call(m.status, ""),
                    write_call(m.refused, "")
                );
            }
        }
    }
    out.push_str(
        "/// Prints a record as JSON and as text.\n#[derive(Parser, Debug)]\n#[command(version, about)]\nstruct Args {\n    \
         /// Whose record\n    #[arg(long, default_value = \"ada\")]\n    name: String,\n    \
         /// How many entries\n    #[arg(short, long, default_value_t = 3)]\n    count: u32,\n    \
         /// Read a record from this JSON text instead\n    #[arg(long)]\n    json: Option<String>,\n}\n\n\
         fn main() {\n    let args = Args::parse();\n    \
         let record = match args.json {\n        Some(text) => serde_json::from_str(&text).expect(\"a record\"),\n        \
         None => Record0 { name: args.name, count: args.count },\n    };\n    \
         println!(\"{}\", serde_json::to_string(&record).expect(\"JSON\"));\n    println!(\"{}\", record);\n    \
         println!(\"{}\", Failure1::Timeout(30));\n}\n",
    );
    out
}

fn usage() -> ! {
    eprintln!("usage: gen lib quillet|hand|derive_more|trivial N | gen trivial-derive | gen verify N CRATE... | gen project quillet|hand|derive_more|thiserror N");
    exit(2)
}

fn main() {
    let args: Vec<String> = env::args().skip(1).collect();
    let number = |k: usize| args.get(k).and_then(|s| s.parse::<usize>().ok()).unwrap_or_else(|| usage());
    let text = match args.first().map(String::as_str) {
        Some("lib") => {
            let flavour = match args.get(1).map(String::as_str) {
                Some("quillet") => Flavour::Quillet,
                Some("hand") => Flavour::Hand,
                Some("derive_more") => Flavour::DeriveMore,
                Some("trivial") => Flavour::Trivial,
                _ => usage(),
            };
            lib(flavour, number(2))
        }
        Some("trivial-derive") => trivial_derive(),
        Some("project") if matches!(args.get(1).map(String::as_str), Some("quillet" | "hand" | "derive_more" | "thiserror")) => {
            project(&args[1], number(2))
        }
        Some("verify") if args.len() > 2 => verify(number(1), &args[2..]),
        _ => usage(),
    };
    print!("{text}");
}
