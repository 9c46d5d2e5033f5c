// Under a `target` directory: never read, though it would not lex.
"unterminated
