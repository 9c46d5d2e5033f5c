// The message stage: a type's helper attributes, the message of a type or
// variant taken from its `quillet` attribute or its first doc comment, and
// the binding of its arguments to the fields.
#include "attr.h"

#include <cstdint>
#include <cstring>

#include "base/chars.h"
#include "syntax/literal.h"
#include "syntax/span.h"
#include "syntax/tuple_field.h"

namespace quillet {
namespace attr_detail {

[[nodiscard]] bool is_ascii(Str s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

constexpr Str quillet_panic = "#[quillet(\"foo\")] must contain string arguments: ";
constexpr Str multi_line_panic =
    "Multi-line comments are disabled by default by quillet. Please consider using block doc comments (/** */) or "
    "adding the #[ignore_extra_doc_attributes] attribute to your type next to the derive.";
constexpr Str prefix_panic =
    "Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the attribute or add a doc "
    "comment to the enum itself.";

// Decodes the character at `s[i]` into `c`; its length, or 0 when the bytes
// are not well-formed UTF-8 (such a byte is never white space).
[[nodiscard]] std::size_t decode(Str s, std::size_t i, std::uint32_t& c) {
  chars::Decoded d = chars::decode(s.data(), s.size(), i);
  c = d.ch;
  return d.len;
}

[[nodiscard]] Str trim(Str s) {
  std::uint32_t c = 0;
  while (!s.empty()) {
    std::size_t n = decode(s, 0, c);
    if (n == 0 || !chars::is_white_space(c)) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    // Step back to the first byte of the last character.
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t n = decode(s, start, c);
    if (n != s.size() - start || !chars::is_white_space(c)) break;
    s.remove_suffix(n);
  }
  return s;
}

// Doc text as a message: every line trimmed and stripped of the asterisks
// that block comments put at the start of their lines.
[[nodiscard]] Str clean_doc(Str text) {
  TextBuf joined;
  joined.reserve(text.size());
  bool first = true;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    Str line = text.substr(0, lf);
    text.remove_prefix(lf == npos ? text.size() : lf + 1);
    if (lf != npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    while (!line.empty() && line.front() == '*') line.remove_prefix(1);
    if (!first) joined.push_back('\n');
    joined.append(trim(line));
    first = false;
  }
  return trim(joined.str());
}

[[nodiscard]] const Attribute* first(View<Attribute> attrs, Str name) {
  for (const Attribute& a : attrs)
    if (has_path(a, name)) return &a;
  return nullptr;
}

[[nodiscard]] bool any(View<Attribute> attrs, Str name) {
  return first(attrs, name) != nullptr;
}

[[nodiscard]] const Token* token(Tokens ts, TokenIndex i) {
  return i < end_of(ts) && ts[i].is_literal() ? &ts[i] : nullptr;
}

// The doc attributes, whatever their form: more than one is the multi-line panic.
[[nodiscard]] std::size_t doc_count(View<Attribute> attrs) {
  std::size_t count = 0;
  for (const Attribute& a : attrs) count += has_path(a, "doc") ? 1 : 0;
  return count;
}

// `#[quillet("…")]`: the literal exactly as written, not cleaned.
[[nodiscard]] Result<Message> explicit_message(Tokens ts, const Attribute& a, const Token*& source,
                                             Str& source_value) {
  Result<TokenIndex> arg = parse_string_argument(ts, a);
  if (!arg.ok()) return panic(concat(quillet_panic, arg.error().debug()));
  const Token* lit = token(ts, arg.value());
  Opt<Str> value = lit ? string_literal_value(lit->text) : Opt<Str>{};
  if (!value) return panic(concat(quillet_panic, Error{"expected string literal"}.debug()));
  Message m;
  m.format_literal = *lit;
  m.format_literal.lit = LitForm::input;
  m.value = *value;
  m.source = lit->span;
  source = lit;
  source_value = *value;
  return m;
}

[[nodiscard]] Result<Opt<Message>> doc_message(Tokens ts, View<Attribute> attrs, bool ignore_extra,
                                               const Attribute*& from, const Token*& source, Str& source_value) {
  if (!ignore_extra && doc_count(attrs) > 1) return panic(multi_line_panic);
  const Attribute* doc = first(attrs, "doc");
  if (doc == nullptr) return Opt<Message>{};
  const Token* lit = token(ts, name_value_string(ts, *doc));
  Opt<Str> value = lit ? string_literal_value(lit->text) : Opt<Str>{};
  if (!value) return panic("not implemented");
  Message m;
  m.value = clean_doc(*value);
  m.format_literal.kind = Kind::literal;
  m.format_literal.lit = LitForm::value;
  m.format_literal.text = m.value;
  m.format_literal.span = lit->span;
  m.source = lit->span;
  from = doc;
  source = lit;
  source_value = *value;
  return Opt<Message>{m};
}

[[nodiscard]] bool is_doc_text(Tokens ts, const Attribute& a) { return token(ts, name_value_string(ts, a)) != nullptr; }

// Of several doc attributes, the one to blame: where at most one is text,
// the first that is not (it is what stands in the way); else the second
// line of text.
[[nodiscard]] const Attribute* extra_doc(Tokens ts, View<Attribute> attrs) {
  const Attribute* other = nullptr;
  const Attribute* second_text = nullptr;
  std::size_t texts = 0;
  for (const Attribute& a : attrs) {
    if (!has_path(a, "doc")) continue;
    if (!is_doc_text(ts, a)) {
      if (other == nullptr) other = &a;
    } else if (++texts == 2) {
      second_text = &a;
    }
  }
  return texts <= 1 ? other : second_text;
}

// The literal the message is written with. rustc lays the offsets of its
// format errors onto the source text under the literal's span, so a literal
// keeps its precise span only while its value is the source's: it is then
// the source token itself, raw or escaped as written. A rewritten one (its
// shorthand reduced, its doc text cleaned) takes the span of the whole
// attribute, which is no string literal for rustc to look inside: laid onto
// a different text, those offsets point at the wrong character, or inside a
// multi-byte one, where rustc panics.
void settle_literal(Message& m, const Token& source, Str source_value, Span attribute) {
  if (m.value == source_value) {
    m.format_literal = source;
    m.format_literal.lit = LitForm::input;
    return;
  }
  m.format_literal.span = attribute;
}

// The span of `[…]`, the attribute's bracket group.
[[nodiscard]] Span attribute_span(Tokens ts, const Attribute& a) { return ts[a.tokens.begin.next()].span; }

// Texts in byte order, the shorter first on a common prefix.
[[nodiscard]] int compare_names(Str a, Str b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Few names are scanned: most types have a handful of parameters or fields.
constexpr std::uint32_t scanned_names = 8;

[[nodiscard]] Buf<Str> field_names(Tokens src, const Fields& fields) {
  Buf<Str> names;
  if (fields.shape != Fields::Shape::named) return names;
  names.reserve(fields.fields.size());
  for (const Field& f : fields.fields) names.push_back(src[f.name].text);
  return names;
}

}  // namespace attr_detail

AttrsHelper::AttrsHelper(View<Attribute> type_attrs)
    : ignore_extra_doc_attributes(attr_detail::any(type_attrs, "ignore_extra_doc_attributes")),
      prefix_enum_doc_attributes(attr_detail::any(type_attrs, "prefix_enum_doc_attributes")) {}

Result<Opt<Message>> AttrsHelper::message(Tokens ts, View<Attribute> attrs) const {
  Opt<Message> m;
  const Attribute* from = attr_detail::first(attrs, "quillet");
  const Token* source = nullptr;
  Str source_value;
  if (from != nullptr) {
    Result<Message> r = attr_detail::explicit_message(ts, *from, source, source_value);
    if (!r.ok()) return r.failure();
    m = r.value();
  } else {
    Result<Opt<Message>> r = attr_detail::doc_message(ts, attrs, ignore_extra_doc_attributes, from, source, source_value);
    if (!r.ok()) return r.failure();
    m = r.value();
  }
  if (!m) return m;
  Message as_found = *m;
  expand_shorthand(*m);
  // The compiler lays the span of an unknown trait's name onto the source
  // under the literal's span without checking that the source is that
  // literal, and panics where it lands inside a multi-byte character. Such
  // a message never compiles, so it stays as written, where the compiler's
  // own error points at the right character; a message whose text is not
  // its source's even then (a cleaned doc comment) is refused here, with
  // the compiler's words.
  FormatFaults faults = format_faults(m->value, m->placeholders);
  if (faults.unknown_trait) {
    *m = as_found;
    if (m->value != source_value)
      return Error::spanning(concat("unknown format trait `", *faults.unknown_trait, "`"), ts, from->tokens);
  } else if (faults.hint || faults.unused) {
    // The same holds for two of the parser's hints and for an unused
    // argument's notes: kept as written, an explicit message gets the
    // compiler's error at the right character. A cleaned doc comment is
    // only at risk beyond ASCII, where it is refused.
    if (source_value == as_found.value) {
      *m = as_found;
    } else if (!attr_detail::is_ascii(source_value)) {
      Str message = faults.hint ? concat("invalid format string: expected `}`, found `", *faults.hint, "`")
                                : *faults.unused;
      return Error::spanning(message, ts, from->tokens);
    }
  }
  attr_detail::settle_literal(*m, *source, source_value, attr_detail::attribute_span(ts, *from));
  return m;
}

MessageOrigin AttrsHelper::origin(Tokens ts, View<Attribute> attrs) const {
  using namespace attr_detail;
  if (const Attribute* a = first(attrs, "quillet")) {
    Result<TokenIndex> arg = parse_string_argument(ts, *a);
    if (!arg.ok() || !token(ts, arg.value()) || !string_literal_value(ts[arg.value()].text))
      return {PanicKind::quillet_argument, a};
    return {PanicKind::none, a, arg.value()};
  }
  if (!ignore_extra_doc_attributes && doc_count(attrs) > 1) return {PanicKind::multi_line, extra_doc(ts, attrs)};
  const Attribute* doc = first(attrs, "doc");
  if (doc == nullptr) return {};
  TokenIndex at = name_value_string(ts, *doc);
  if (!token(ts, at) || !string_literal_value(ts[at].text)) return {PanicKind::doc_not_string, doc};
  return {PanicKind::none, doc, at};
}

Result<Opt<Message>> AttrsHelper::enum_prefix(Tokens ts, View<Attribute> enum_attrs) const {
  if (!prefix_enum_doc_attributes) return Opt<Message>{};
  Result<Opt<Message>> r = message(ts, enum_attrs);
  if (!r.ok()) return r.failure();
  if (!r.value()) return panic(attr_detail::prefix_panic);
  return r.value();
}

Result<Opt<VariantMessage>> AttrsHelper::variant_message(Tokens ts, const Opt<Message>& prefix,
                                                         View<Attribute> variant_attrs) const {
  Result<Opt<Message>> r = message(ts, variant_attrs);
  if (!r.ok()) return r.failure();
  if (!r.value()) return Opt<VariantMessage>{};
  return Opt<VariantMessage>{VariantMessage{prefix, *r.value()}};
}

NameIndex::NameIndex(View<Str> names) : names_(names) {
  if (names.size() <= attr_detail::scanned_names) return;
  for (std::uint32_t i = 0; i < names.size(); ++i)
    if (!names[i].empty()) order_.push_back(i);
  // A bottom-up merge sort: no recursion, O(n log n) on any input, and
  // stable, so that equal names keep their indices in ascending order.
  Buf<std::uint32_t> other;
  other.append_zeroed(order_.size());
  std::uint32_t n = order_.size();
  std::uint32_t* from = order_.data();
  std::uint32_t* to = other.data();
  for (std::uint32_t width = 1; width < n; width = width < n / 2 ? 2 * width : n) {
    for (std::uint32_t lo = 0; lo < n; lo += 2 * width) {
      std::uint32_t mid = n - lo < width ? n : lo + width;
      std::uint32_t hi = n - mid < width ? n : mid + width;
      std::uint32_t a = lo, b = mid, k = lo;
      while (a < mid && b < hi) to[k++] = attr_detail::compare_names(names[from[b]], names[from[a]]) < 0 ? from[b++] : from[a++];
      while (a < mid) to[k++] = from[a++];
      while (b < hi) to[k++] = from[b++];
    }
    std::uint32_t* t = from;
    from = to;
    to = t;
  }
  if (from != order_.data()) std::memcpy(order_.data(), from, std::size_t(n) * sizeof(std::uint32_t));
}

std::uint32_t NameIndex::find(Str name) const {
  if (name.empty()) return npos;
  if (names_.size() <= attr_detail::scanned_names) {
    for (std::uint32_t i = 0; i < names_.size(); ++i)
      if (names_[i] == name) return i;
    return npos;
  }
  // The first entry not below `name`: the lowest index that has it.
  std::uint32_t lo = 0, hi = order_.size();
  while (lo < hi) {
    std::uint32_t mid = lo + (hi - lo) / 2;
    if (attr_detail::compare_names(names_[order_[mid]], name) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < order_.size() && names_[order_[lo]] == name ? order_[lo] : npos;
}

FieldBindings::FieldBindings(Tokens src, const Fields& fields)
    : src_(src), fields_(&fields), names_(attr_detail::field_names(src, fields)), index_(names_) {}

Span FieldBindings::binding_of(Str name, bool& found, bool& resolves) const {
  found = resolves = false;
  if (fields_->shape == Fields::Shape::named) {
    std::uint32_t at = index_.find(name);
    if (at == npos) return call_site;
    found = resolves = true;
    return src_[fields_->fields[at].name].span;
  }
  if (fields_->shape != Fields::Shape::unnamed || !tuple_field_index(name, fields_->fields.size())) return call_site;
  // `_007` resolves where `_7` is bound, but only `_7` is the binding's name.
  found = name.size() == 2 || name[1] != '0';
  resolves = true;
  return call_site;
}

Message FieldBindings::bound(const Message& m) const {
  if (m.placeholders.empty()) return m;
  Buf<Placeholder> placeholders(m.placeholders);
  for (Placeholder& p : placeholders) {
    bool found = false, resolves = false;
    Span binding = binding_of(p.name, found, resolves);
    p.bound = found;
    if (resolves) p.span = resolved_at(p.span, binding);
  }
  Message out = m;
  out.placeholders = placeholders;
  return out;
}

}  // namespace quillet
