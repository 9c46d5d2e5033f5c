#include "syntax/span.h"

namespace quillet {

Span resolved_at(Span located, Span resolved) {
  if (located == resolved) return located;
  SpanTable* table = current_context().spans;
  QUILLET_CHECK(table != nullptr);
  if (table == nullptr || table->size() >= mixed_site.index - first_derived.index) return located;
  table->push_back(DerivedSpan{located, resolved});
  return Span(first_derived.index + table->size() - 1);
}

}  // namespace quillet
