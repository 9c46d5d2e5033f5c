// The numbers of the byte form (syntax/wire.h), the one table of them. The
// core's encoder and decoder use these names, and so does the bridge:
// src/bridge.rs spells each constant again in Rust, and its test reads this
// file and fails when a name or a number differs.
// Code here runs below the out-of-memory jump: no automatic object may have a destructor (core/README.md).
#pragma once

// X(NAME, VALUE), one a line.
#define QUILLET_WIRE_TABLE(X)                                                               \
  /* The input's first byte: a core refuses a bridge of another form. */               \
  X(VERSION, 1)                                                                         \
  /* Input records. */                                                                  \
  X(IN_IDENT, 16)                                                                       \
  X(IN_PUNCT, 17)                                                                       \
  X(IN_LITERAL, 18)                                                                     \
  X(IN_OPEN, 19)                                                                        \
  X(IN_CLOSE, 20)                                                                       \
  /* Output records: numbers of their own, as each means something else. The bridge's \
     decoder, unoptimised in a dev build, dispatches on them by a table from 0. */      \
  X(OUT_IDENT, 0)                                                                       \
  X(OUT_PUNCT, 1)                                                                       \
  X(OUT_STRING, 2)                                                                      \
  X(OUT_GROUP_BODY, 3)                                                                  \
  X(OUT_OUTPUT, 4)                                                                      \
  X(OUT_PARSED_LITERAL, 5)                                                              \
  X(OUT_INPUT_TOKEN, 6)                                                                 \
  X(OUT_DERIVED_SPAN, 7)                                                                \
  X(OUT_GROUP, 8)                                                                       \
  /* Delimiters. */                                                                     \
  X(PARENTHESIS, 0)                                                                     \
  X(BRACKET, 1)                                                                         \
  X(BRACE, 2)                                                                           \
  X(NONE, 3)                                                                            \
  /* Span ids: the compiler's two, and the first of the output's derived spans. */     \
  X(CALL_SITE, 0xFFFFFFFF)                                                              \
  X(MIXED_SITE, 0xFFFFFFFE)                                                             \
  X(FIRST_DERIVED, 0x80000000)
