// The byte form in which tokens cross the C ABI. Little-endian u32 fields;
// the numbers are those of syntax/wire_table.h, the table the bridge is
// checked against. The input starts with the byte VERSION, which the core
// checks, so that a bridge and a core of other forms never read each
// other's bytes; the output, made only for an input of its own form, has none.
//
// Input records, span ids implicit (0, 1, 2, … in record order, group
// openings included):
//   IN_IDENT   u8 raw, u32 len, text      IN_PUNCT  u8 char, u8 joint
//   IN_LITERAL u32 len, text              IN_OPEN   u8 delim      IN_CLOSE
// Output: derived spans, then the body of each group, then the output's own
// trees. A body lists one group's direct children; a group among them is
// a record of its own, made from a body written before. So the bridge
// builds each group's stream in one pass with nothing kept per tree, and
// nesting needs no recursion there either.
//   OUT_DERIVED_SPAN: u32 located, u32 resolved. These come first; the k-th
//     is the span id FIRST_DERIVED + k, located at the first span and
//     resolving names at the second (both input ids or compiler spans).
//   OUT_GROUP_BODY: u32 span, u8 delim, u32 count, then `count` trees
//   OUT_OUTPUT: u32 count, then `count` trees; the last record
// Bodies come in reverse stream order of their groups (the last group's
// first), so that a body's groups are, in order, the top of the stack of
// groups made and not yet taken. Trees:
//   OUT_IDENT           u32 span, u8 raw, u32 len, text
//   OUT_PUNCT           u32 span, u8 char, u8 joint
//   OUT_STRING          u32 span, u32 len, value: a string literal made from it
//   OUT_PARSED_LITERAL  u32 span, u32 len, text: a literal to parse
//   OUT_INPUT_TOKEN     u32 span (the input id): a token or a whole tree
//     that came from the input unchanged, which the bridge hands back as
//     the input's own token rather than building it again
//   OUT_GROUP           the group on top of the stack, taken off it
// Code here runs below the out-of-memory jump: no automatic object may have a destructor (core/README.md).
#pragma once

#include <cstddef>
#include <cstdint>

#include "syntax/error.h"
#include "syntax/span.h"
#include "syntax/token.h"

namespace quillet::wire {

// Decodes an input buffer; malformed bytes are an error, never trusted.
[[nodiscard]] Result<TokenStream> decode_input(const std::uint8_t* data, std::size_t len);
// Encodes input tokens (the bridge's side, for tests and benchmarks), in the
// current arena.
[[nodiscard]] Str encode_input(Tokens ts);
// At most the size of the output encoding of `ts`; and the encoding itself,
// written to `out` which holds `capacity` bytes (at least that size;
// checked in the checked builds), returning its true size. `input` is
// what the tokens were expanded from, whose tokens and trees the output
// may reuse.
[[nodiscard]] std::size_t output_size(Tokens ts, View<DerivedSpan> spans);
std::size_t encode_output(Tokens ts, View<DerivedSpan> spans, Tokens input, std::uint8_t* out, std::size_t capacity);

}  // namespace quillet::wire
