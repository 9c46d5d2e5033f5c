/*
 * Gives a pair of spans an id in the table installed on the thread; scopes nest, each restoring
 * the previous table.
 */
#include "syntax/span.h"

namespace quillet {
namespace span_detail {

static thread_local SpanTable* current_table = nullptr;

}  // namespace span_detail

SpanScope::SpanScope(SpanTable& table) : previous_(span_detail::current_table) { span_detail::current_table = &table; }

SpanScope::~SpanScope() { span_detail::current_table = previous_; }

Span resolved_at(Span located, Span resolved) {
  SpanTable* table = span_detail::current_table;
  if (located == resolved || table == nullptr) return located;
  // Ids must stay below `mixed_site`, so a full table yields the plain located span.
  if (table->size() >= mixed_site - first_derived) return located;
  table->push_back(DerivedSpan{located, resolved});
  return first_derived + table->size() - 1;
}

}  // namespace quillet
