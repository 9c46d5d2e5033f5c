// Messages: a type's helper attributes, and the message of a type or variant
// taken from its `quillet` attribute or its first doc comment.
#include "attr.h"

#include <cstdint>

#include "base/chars.h"
#include "build/builder.h"
#include "fmt.h"
#include "syntax/literal.h"

namespace quillet {
namespace {

constexpr Str attr_quillet_panic = "#[quillet(\"foo\")] must contain string arguments: ";
constexpr Str attr_multi_line_panic =
    "Multi-line comments are disabled by default by quillet. Please consider using block doc comments (/** */) or "
    "adding the #[ignore_extra_doc_attributes] attribute to your type next to the derive.";
constexpr Str attr_prefix_panic =
    "Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the attribute or add a doc "
    "comment to the enum itself.";

// Decodes the character at `s[i]` into `c`; its length, or 0 when the bytes
// are not well-formed UTF-8 (such a byte is never white space).
[[nodiscard]] std::size_t attr_decode(Str s, std::size_t i, std::uint32_t& c) {
  chars::Decoded d = chars::decode(s.data(), s.size(), i);
  c = d.ch;
  return d.len;
}

// The Unicode White_Space property, which Rust's `str::trim` removes.
[[nodiscard]] bool attr_is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

[[nodiscard]] Str attr_trim(Str s) {
  std::uint32_t c = 0;
  while (!s.empty()) {
    std::size_t n = attr_decode(s, 0, c);
    if (n == 0 || !attr_is_white_space(c)) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    // Step back to the first byte of the last character.
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t n = attr_decode(s, start, c);
    if (n != s.size() - start || !attr_is_white_space(c)) break;
    s.remove_suffix(n);
  }
  return s;
}

// Doc text as a message: every line trimmed and stripped of the asterisks
// that block comments put at the start of their lines.
[[nodiscard]] Str attr_clean_doc(Str text) {
  TextBuf joined;
  joined.reserve(text.size());
  bool first = true;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    Str line = text.substr(0, lf);
    text.remove_prefix(lf == Str::npos ? text.size() : lf + 1);
    if (lf != Str::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = attr_trim(line);
    while (!line.empty() && line.front() == '*') line.remove_prefix(1);
    if (!first) joined.push_back('\n');
    joined.append(attr_trim(line));
    first = false;
  }
  return attr_trim(joined.str());
}

[[nodiscard]] const Attribute* attr_first(View<Attribute> attrs, Str name) {
  for (const Attribute& a : attrs)
    if (has_path(a, name)) return &a;
  return nullptr;
}

[[nodiscard]] bool attr_any(View<Attribute> attrs, Str name) {
  return attr_first(attrs, name) != nullptr;
}

[[nodiscard]] const Token* attr_token(Tokens ts, std::uint32_t i) {
  return i < ts.size() && ts[i].is_literal() ? &ts[i] : nullptr;
}

// `#[quillet("…")]`: the literal exactly as written, not cleaned.
[[nodiscard]] Result<Display> attr_explicit_message(Tokens ts, const Attribute& a) {
  Result<std::uint32_t> arg = parse_string_argument(ts, a);
  if (!arg.ok()) return panic(concat(attr_quillet_panic, arg.error().debug()));
  const Token* lit = attr_token(ts, arg.value());
  Opt<Str> value = lit ? string_literal_value(lit->text) : Opt<Str>{};
  if (!value) return panic(concat(attr_quillet_panic, Error{"expected string literal"}.debug()));
  Display d;
  d.format_literal = *lit;
  d.format_literal.lit = LitForm::input;
  d.value = *value;
  return d;
}

[[nodiscard]] Result<Opt<Display>> attr_doc_message(Tokens ts, View<Attribute> attrs, bool ignore_extra) {
  std::size_t count = 0;
  for (const Attribute& a : attrs) count += has_path(a, "doc") ? 1 : 0;
  if (!ignore_extra && count > 1) return panic(attr_multi_line_panic);
  const Attribute* doc = attr_first(attrs, "doc");
  if (doc == nullptr) return Opt<Display>{};
  const Token* lit = attr_token(ts, name_value_string(ts, *doc));
  Opt<Str> value = lit ? string_literal_value(lit->text) : Opt<Str>{};
  if (!value) return panic("not implemented");
  Display d;
  d.value = attr_clean_doc(*value);
  d.format_literal.kind = Kind::literal;
  d.format_literal.lit = LitForm::value;
  d.format_literal.text = d.value;
  d.format_literal.span = lit->span;
  return Opt<Display>{d};
}

// `write!(formatter, «literal» «arguments»)`. `formatter` is mixed-site so
// that a field of that name, bound at call site by the user's pattern,
// cannot shadow the parameter of `fmt`.
void attr_write_call(Builder& out, const Token& literal, Tokens arguments) {
  out.ident("write");
  out.punct('!');
  std::uint32_t group = out.open(Delim::paren);
  out.ident("formatter", mixed_site);
  out.punct(',');
  out.append(literal);
  out.append(arguments);
  out.close(group);
}

}  // namespace

AttrsHelper::AttrsHelper(Tokens /*ts*/, View<Attribute> attrs)
    : ignore_extra_doc_attributes(attr_any(attrs, "ignore_extra_doc_attributes")),
      prefix_enum_doc_attributes(attr_any(attrs, "prefix_enum_doc_attributes")) {}

Result<Opt<Display>> AttrsHelper::display(Tokens ts, View<Attribute> attrs) const {
  Opt<Display> d;
  if (const Attribute* explicit_message = attr_first(attrs, "quillet")) {
    Result<Display> r = attr_explicit_message(ts, *explicit_message);
    if (!r.ok()) return r.failure();
    d = r.value();
  } else {
    Result<Opt<Display>> r = attr_doc_message(ts, attrs, ignore_extra_doc_attributes);
    if (!r.ok()) return r.failure();
    d = r.value();
  }
  if (d) expand_shorthand(*d);
  return d;
}

Result<Opt<VariantDisplay>> AttrsHelper::display_with_input(Tokens ts, View<Attribute> enum_attrs,
                                                            View<Attribute> variant_attrs) const {
  Opt<Display> enum_message;
  if (prefix_enum_doc_attributes) {
    Result<Opt<Display>> r = display(ts, enum_attrs);
    if (!r.ok()) return r.failure();
    if (!r.value()) return panic(attr_prefix_panic);
    enum_message = r.value();
  }
  Result<Opt<Display>> r = display(ts, variant_attrs);
  if (!r.ok()) return r.failure();
  if (!r.value()) return Opt<VariantDisplay>{};
  return Opt<VariantDisplay>{VariantDisplay{enum_message, *r.value()}};
}

void Display::render(TokenStream& out) const {
  Builder b(out);
  attr_write_call(b, format_literal, arguments);
}

void VariantDisplay::render(TokenStream& out) const {
  Builder b(out);
  if (enum_message) {
    enum_message->render(out);
    b.punct('?');
    b.punct(';');
    Token separator;
    separator.kind = Kind::literal;
    separator.lit = LitForm::parsed;
    separator.text = "\": \"";
    attr_write_call(b, separator, {});
    b.punct('?');
    b.punct(';');
  }
  variant_message.render(out);
}

}  // namespace quillet
