// The byte form in which tokens cross the C ABI. Little-endian u32 fields.
//
// Input records, span ids implicit (0, 1, 2, … in record order, group
// openings included):
//   0 ident   u8 raw, u32 len, text      1 punct  u8 char, u8 joint
//   2 literal u32 len, text               3 open   u8 delim      4 close
// Output: derived spans, then the body of each group, then the output's own
// trees. A body lists one group's direct children; a group among them is
// a record of its own, made from a body written before. So the bridge
// builds each group's stream in one pass with nothing kept per tree, and
// nesting needs no recursion there either.
//   7 derived span: u32 located, u32 resolved. These come first; the k-th
//     is the span id 0x8000'0000 + k, located at the first span and
//     resolving names at the second (both input ids or compiler spans).
//   3 group body: u32 span, u8 delim, u32 count, then `count` trees
//   4 the output: u32 count, then `count` trees; the last record
// Bodies come in reverse stream order of their groups (the last group's
// first), so that a body's groups are, in order, the top of the stack of
// groups made and not yet taken. Trees:
//   0 ident   u32 span, u8 raw, u32 len, text
//   1 punct   u32 span, u8 char, u8 joint
//   2 string literal from a value: u32 span, u32 len, value
//   5 literal to parse:            u32 span, u32 len, text
//   6 input token, reused:         u32 span (the input id): a token or a
//     whole tree equal to the input's at that id, which the bridge hands
//     back as the input's own token rather than building it again
//   8 group: the one on top of the stack, taken off it
// Delimiters: 0 paren, 1 bracket, 2 brace, 3 none.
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
// written to `out` which holds that many bytes, returning its true size.
// `input` is what the tokens were expanded from, whose tokens and trees
// the output may reuse.
[[nodiscard]] std::size_t output_size(Tokens ts, View<DerivedSpan> spans);
std::size_t encode_output(Tokens ts, View<DerivedSpan> spans, Tokens input, std::uint8_t* out);

}  // namespace quillet::wire
