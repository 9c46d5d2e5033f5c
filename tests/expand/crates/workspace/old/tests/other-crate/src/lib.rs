// Another crate: not read as part of `old`, though it would not lex.
"unterminated
