#include "syntax/span.h"

namespace quillet {
namespace {

thread_local SpanTable* current_table = nullptr;

}  // namespace

SpanScope::SpanScope(SpanTable& table) : previous_(current_table) { current_table = &table; }

SpanScope::~SpanScope() { current_table = previous_; }

Span resolved_at(Span located, Span resolved) {
  if (located == resolved || current_table == nullptr) return located;
  if (current_table->size() >= mixed_site - first_derived) return located;
  current_table->push_back(DerivedSpan{located, resolved});
  return first_derived + current_table->size() - 1;
}

}  // namespace quillet
