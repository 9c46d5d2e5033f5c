/*
 * Encodes a pair of differing spans as one id, numbered by table position.
 */
#include "syntax/span.h"

namespace quillet {

Span resolved_at(Span located, Span resolved) {
  if (located == resolved) return located;
  SpanTable* table = current_context().spans;
  QUILLET_CHECK(table != nullptr);
  // At this size the next id would be `mixed_site` itself, which `is_derived` excludes.
  if (table == nullptr || table->size() >= mixed_site - first_derived) return located;
  table->push_back(DerivedSpan{located, resolved});
  return first_derived + table->size() - 1;
}

}  // namespace quillet
