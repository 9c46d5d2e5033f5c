// The byte form in which tokens cross the C ABI. Little-endian u32 fields.
//
// Input records, span ids implicit (0, 1, 2, … in record order, group
// openings included):
//   0 ident   u8 raw, u32 len, text      1 punct  u8 char, u8 joint
//   2 literal u32 len, text               3 open   u8 delim      4 close
// Output records:
//   0 ident   u32 span, u8 raw, u32 len, text
//   1 punct   u32 span, u8 char, u8 joint
//   2 string literal from a value: u32 span, u32 len, value
//   5 literal to parse:            u32 span, u32 len, text
//   6 input token, reused:         u32 span (the input id): a token or a
//     whole tree equal to the input's at that id, which the bridge hands
//     back as the input's own token rather than building it again
//   3 open    u32 span, u8 delim      4 close
//   7 derived span: u32 located, u32 resolved. These come first; the k-th
//     is the span id 0x8000'0000 + k, located at the first span and
//     resolving names at the second (both input ids or compiler spans).
// Delimiters: 0 paren, 1 bracket, 2 brace, 3 none.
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
