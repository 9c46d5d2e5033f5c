// The numbers of the byte form (syntax/wire.h), the one table of them. The
// core's encoder and decoder use these names, and so does the bridge:
// src/bridge.rs spells each constant again in Rust, and its test reads this
// file and fails when a name or a number differs.
// Code here runs below the out-of-memory jump: no automatic object may have a destructor (core/README.md).
#pragma once

// X(NAME, VALUE), one a line.
#define QUILLET_WIRE_TABLE(X)                                                               \
  /* The first byte of either buffer: a bridge and a core of other forms refuse each    \
     other's bytes. */                                                                  \
  X(VERSION, 1)                                                                         \
  /* Input records. */                                                                  \
  X(IN_IDENT, 0)                                                                        \
  X(IN_PUNCT, 1)                                                                        \
  X(IN_LITERAL, 2)                                                                      \
  X(IN_OPEN, 3)                                                                         \
  X(IN_CLOSE, 4)                                                                        \
  /* Output records: numbers of their own, as each means something else. */            \
  X(OUT_IDENT, 16)                                                                      \
  X(OUT_PUNCT, 17)                                                                      \
  X(OUT_STRING, 18)                                                                     \
  X(OUT_PARSED_LITERAL, 19)                                                             \
  X(OUT_INPUT_TOKEN, 20)                                                                \
  X(OUT_GROUP, 21)                                                                      \
  X(OUT_DERIVED_SPAN, 22)                                                               \
  X(OUT_GROUP_BODY, 23)                                                                 \
  X(OUT_OUTPUT, 24)                                                                     \
  /* Delimiters. */                                                                     \
  X(PARENTHESIS, 0)                                                                     \
  X(BRACKET, 1)                                                                         \
  X(BRACE, 2)                                                                           \
  X(NONE, 3)                                                                            \
  /* Span ids: the compiler's two, and the first of the output's derived spans. */     \
  X(CALL_SITE, 0xFFFFFFFF)                                                              \
  X(MIXED_SITE, 0xFFFFFFFE)                                                             \
  X(FIRST_DERIVED, 0x80000000)
