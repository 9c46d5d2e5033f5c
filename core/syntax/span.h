// Spans made while expanding. A generated token may need to point at one
// place and resolve names at another: a `compile_error!` path shows its
// carets on the user's item but must resolve `::core` in the macro's own
// edition, and a message's argument is reported inside the message but must
// see the binding made for its field, which may come from another macro
// context than the message. Such a pair gets an id of its own, from
// `first_derived` up, in a table that the expansion owns and the bridge
// reads before the tokens.
// Code here runs below the out-of-memory jump: no automatic object may have a destructor (core/README.md).
#pragma once

#include <cstdint>

#include "base/buf.h"
#include "syntax/token.h"

namespace quillet {

inline constexpr Span first_derived = 0x8000'0000u;

[[nodiscard]] inline bool is_derived(Span s) { return s >= first_derived && s < mixed_site; }

struct DerivedSpan {
  Span located;   // where the compiler points
  Span resolved;  // where names resolve
};

using SpanTable = Buf<DerivedSpan>;

// A span located at `located` that resolves names as `resolved` does, added
// to the current context's table; `located` itself where the two are one.
// Only an expansion derives spans, so a table must be installed (checked;
// elsewhere `located` is all there is to give).
[[nodiscard]] Span resolved_at(Span located, Span resolved);

// Where `s` points: the located span of a derived one, else `s`.
[[nodiscard]] inline Span location_of(View<DerivedSpan> table, Span s) {
  return is_derived(s) && s - first_derived < table.size() ? table[s - first_derived].located : s;
}

}  // namespace quillet
