//! Prints the token trees the compiler hands a proc macro, one line per tree
//! in pre-order, to stderr between `TOKEN-DUMP-BEGIN` and `TOKEN-DUMP-END`:
//!
//! `DEPTH KIND PAYLOAD LINE:COL-LINE:COL` (start and end of the span; the
//! column counts characters from 1, as diagnostics do)
//!
//! - ident: `I name` (`r#name` when raw)
//! - punct: `P ch J|A` (joint or alone)
//! - literal: `L text`
//! - group: `G delim OPEN CLOSE` (the spans of its delimiters), followed by its
//!   trees at DEPTH + 1; the delimiter is one of `( [ { ~` (`~` for none)
//!
//! Text is escaped so that one tree stays one line: `\\`, `\n`, `\r`, `\t`
//! and `\xHH` for other control bytes. `quillet-lex-dump` prints the same
//! format from our own lexer.

use proc_macro::{Delimiter, Spacing, Span, TokenStream, TokenTree};

/// Dumps its input and expands to nothing.
#[proc_macro]
pub fn dump(input: TokenStream) -> TokenStream {
    print_dump(input);
    TokenStream::new()
}

/// Dumps the item the compiler passes to a derive, and generates nothing.
#[proc_macro_derive(Dump)]
pub fn dump_derive(input: TokenStream) -> TokenStream {
    print_dump(input);
    TokenStream::new()
}

fn print_dump(input: TokenStream) {
    let mut out = String::from("TOKEN-DUMP-BEGIN\n");
    // An explicit stack: fixtures nest deeply on purpose.
    let mut stack: Vec<(usize, proc_macro::token_stream::IntoIter)> = vec![(0, input.into_iter())];
    while let Some((depth, iter)) = stack.last_mut() {
        let depth = *depth;
        let Some(tree) = iter.next() else {
            stack.pop();
            continue;
        };
        let line = match &tree {
            TokenTree::Ident(i) => format!("I {}", escape(&i.to_string())),
            TokenTree::Punct(p) => {
                let spacing = if p.spacing() == Spacing::Joint { 'J' } else { 'A' };
                format!("P {} {}", p.as_char(), spacing)
            }
            TokenTree::Literal(l) => format!("L {}", escape(&l.to_string())),
            TokenTree::Group(g) => {
                let delim = match g.delimiter() {
                    Delimiter::Parenthesis => '(',
                    Delimiter::Bracket => '[',
                    Delimiter::Brace => '{',
                    Delimiter::None => '~',
                };
                format!("G {} {} {}", delim, range(g.span_open()), range(g.span_close()))
            }
        };
        out.push_str(&format!("{} {} {}\n", depth, line, range(tree.span())));
        if let TokenTree::Group(g) = tree {
            stack.push((depth + 1, g.stream().into_iter()));
        }
    }
    out.push_str("TOKEN-DUMP-END\n");
    eprint!("{out}");
}

fn range(span: Span) -> String {
    let (start, end) = (span.start(), span.end());
    format!("{}:{}-{}:{}", start.line(), start.column(), end.line(), end.column())
}

fn escape(text: &str) -> String {
    let mut out = String::with_capacity(text.len());
    for c in text.chars() {
        match c {
            '\\' => out.push_str("\\\\"),
            '\n' => out.push_str("\\n"),
            '\r' => out.push_str("\\r"),
            '\t' => out.push_str("\\t"),
            c if (c as u32) < 0x20 || c == '\u{7f}' => out.push_str(&format!("\\x{:02x}", c as u32)),
            c => out.push(c),
        }
    }
    out
}
