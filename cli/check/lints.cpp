/*
 * Warns about helper attributes and message placeholders that have no effect or are read
 * differently from how they look, and explains a derive panic over doc attributes. `lint_derive`
 * hands the parsed facts to a `Linter`, whose `run` looks at the type's attributes first, then at
 * fields and messages, for an enum variant by variant. Each check appends to one shared list of
 * warnings, which `lint_derive` then sorts by source position. `doc_panic` is a separate entry: it
 * uses a `Linter` only to compute attribute spans and builds a single diagnostic from the recorded
 * panic. The `Linter` borrows the lexed source, line index, site and facts, so these must outlive
 * it.
 */
#include "check/lints.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "syntax/literal.h"
#include "syntax/parse.h"

namespace quillet::cli {
namespace {
namespace lints_detail {

std::string text(Str s) { return std::string(s.data(), s.size()); }

// One derive's input, parsed as the derive parses it, and where its tokens
// stand in the file.
class Linter {
 public:
  Linter(const LexedSource& lx, const LineIndex& lines, const DeriveSite& site, Tokens ts, const Facts& facts)
      : lx_(lx), lines_(lines), site_(site), ts_(ts), facts_(facts), in_(facts.input) {}

  Lints run() {
    // A union gets no warnings at all, not even for its attributes.
    if (in_.data == DeriveInput::Data::union_) return {};
    type_attributes();
    if (in_.data == DeriveInput::Data::struct_) {
      fields(in_.fields);
      // `npos` asks for the type's own message, and `TokenIndex::None` says there is no variant
      // name to add to the owner shown in warnings.
      message(npos, in_.fields, TokenIndex::None);
    } else {
      for (std::uint32_t i = 0; i < in_.variants.size(); ++i) {
        const Variant& v = in_.variants[i];
        for (const Attribute& a : v.attrs) {
          if (has_path(a, "ignore_extra_doc_attributes") || has_path(a, "prefix_enum_doc_attributes")) {
            warn(attr_span(a), "`#[" + text(a.ident) + "]` does nothing on a variant",
                 "write it on the enum: it applies to every variant");
          }
        }
        // Runs per variant, since each variant has its own first `quillet` attribute; one on a
        // variant never counts against one on another.
        second_quillet(v.attrs);
        fields(v.fields);
        message(i, v.fields, v.name);
      }
      // Written before every arm, the enum's message is checked once.
      if (prefix() && !in_.variants.empty()) message(npos, {}, TokenIndex::None, true);
    }
    // Moves the warnings out, so a `Linter` is good for one `run`.
    return {std::move(out_)};
  }

  // A span of the output that stands for a lexed token, or the derive's
  // path for one the compiler made.
  SourceSpan place(Span s) const { return s.index < lx_.tokens.size() ? lines_.span_of(lx_, s) : site_.path_span; }

  // Joins the start of the attribute's first token with the end of its last token tree. If that
  // end does not lie after the start, as can happen when one of the tokens falls back to the
  // derive's path, the span shrinks to the first token instead of running backwards.
  SourceSpan attr_span(const Attribute& a) const {
    SourceSpan lo = place(ts_[a.tokens.begin].span);
    SourceSpan hi = place(ts_[last_tree(ts_, a.tokens)].span);
    return lines_.locate(lo.lo, hi.hi > lo.lo ? hi.hi : lo.hi);
  }

  // Looks only at the type's own attributes; the same name written on a variant does not set the
  // flag.
  [[nodiscard]] bool flag(Str name) const {
    for (const Attribute& a : in_.attrs) {
      if (has_path(a, name)) return true;
    }
    return false;
  }
  [[nodiscard]] bool prefix() const { return flag("prefix_enum_doc_attributes"); }
  [[nodiscard]] bool ignore_extra() const { return flag("ignore_extra_doc_attributes"); }

 private:
  // Appends exactly one diagnostic with the help as its first note. `position` relies on this when
  // it adds a second note to `out_.back()`.
  void warn(SourceSpan span, std::string message, std::string help, std::string label = {}) {
    Diagnostic d;
    d.level = "warning";
    d.message = std::move(message);
    d.span = span;
    d.label = std::move(label);
    d.notes.push_back("help: " + help);
    out_.push_back(std::move(d));
  }

  void type_attributes() {
    bool is_struct = in_.data == DeriveInput::Data::struct_;
    if (is_struct) {
      bool message = false;
      for (const Attribute& a : in_.attrs) message = message || has_path(a, "doc") || has_path(a, "quillet");
      // Presence is enough here: a `doc` or `quillet` attribute of any form silences this warning,
      // even one that yields no text.
      if (!message) {
        std::string name = text(ts_[in_.name].text);
        warn(place(ts_[in_.name].span), "`" + name + "` gets no `Display` impl: it has no message",
             "add a doc comment (`/// …`) or `#[quillet(\"…\")]` to `" + name + "`: it becomes the message",
             "no doc comment and no `#[quillet(\"…\")]`");
      }
    }
    for (const Attribute& a : in_.attrs) {
      if (is_struct && has_path(a, "prefix_enum_doc_attributes")) {
        warn(attr_span(a), "`#[prefix_enum_doc_attributes]` does nothing on a struct",
             "it writes an enum's message before each variant's; remove it");
      }
    }
    // An enum's own message is read only to prefix its variants'.
    if (!is_struct && !prefix() && !in_.variants.empty()) {
      for (const Attribute& a : in_.attrs) {
        if (has_path(a, "quillet")) {
          warn(attr_span(a), "`#[quillet(\"…\")]` on an enum does nothing without `#[prefix_enum_doc_attributes]`",
               "give each variant its message, or add `#[prefix_enum_doc_attributes]` to write this one before "
               "each variant's");
          // One warning is enough: without the prefix attribute the enum's own message goes
          // unused, so further `quillet` attributes on it are not reported as duplicates either.
          break;
        }
      }
    } else {
      // Reached for a struct, an enum with the prefix attribute, and an enum without variants.
      second_quillet(in_.attrs);
    }
  }

  // Only the first `quillet` attribute is read, not even parsed after it.
  // When the first one is malformed, the derive panics over it instead.
  void second_quillet(View<Attribute> attrs) {
    const Attribute* first = nullptr;
    for (const Attribute& a : attrs) {
      if (!has_path(a, "quillet")) continue;
      if (!first) {
        first = &a;
        // The first attribute is parsed only to learn whether it is well formed. With three good
        // ones, the second and third are each reported; with a malformed first one, none is.
        if (!parse_string_argument(ts_, a).ok()) return;
        continue;
      }
      warn(attr_span(a), "only the first `#[quillet(\"…\")]` is read", "remove this one");
    }
  }

  // The helpers written on fields: the derive reads no field's attributes.
  void fields(const Fields& fs) {
    for (const Field& f : fs.fields) {
      // Walks the raw tokens two at a time, a `#` and its bracket group. Requiring `i.next()` to
      // be inside the range keeps the look at the group in bounds, and `next_tree` from the group
      // steps over its contents to the next `#`.
      for (TokenIndex i = f.attrs.begin; i.next() < f.attrs.end; i = next_tree(ts_, i.next())) {
        if (!ts_[i].is_punct('#') || !ts_[i.next()].is_group(Delim::bracket)) break;
        TokRange inner = group_inner(ts_, i.next());
        if (inner.empty() || !ts_[inner.begin].is_ident()) continue;
        // A path such as `quillet::other` begins with a helper's name but is another attribute, so
        // a colon after the first identifier rules it out.
        if (inner.begin.next() < inner.end && ts_[inner.begin.next()].is_punct(':')) continue;
        for (Str h : helper_attributes) {
          if (!ts_[inner.begin].is_ident(h)) continue;
          SourceSpan lo = place(ts_[i].span);
          SourceSpan hi = place(ts_[i.next()].span);
          std::string help = h == "quillet"
                                 ? "a message belongs on the type or a variant; a placeholder there writes this field"
                                 : "write it on the type";
          warn(lines_.locate(lo.lo, hi.hi), "`#[" + text(h) + "]` does nothing on a field", help);
        }
      }
    }
  }

  // The message the derive read for the variant at `variant` (npos: the
  // type's own): its literal's index and value; none where there is none,
  // or where reading it panicked.
  struct Message {
    TokenIndex literal = TokenIndex::None;
    std::string value;
  };

  // The first source recorded for the variant decides: if its literal cannot be read, the result
  // is empty and later entries are not tried.
  std::optional<Message> read(std::uint32_t variant) const {
    for (const Facts::Source& s : facts_.messages) {
      if (s.variant == variant) return literal(s.literal);
    }
    return std::nullopt;
  }

  // The bounds test comes first because the index may not name a token. A literal that is not a
  // string, such as a number, has no value here and gives no message.
  std::optional<Message> literal(TokenIndex i) const {
    if (i >= end_of(ts_) || !ts_[i].is_literal()) return std::nullopt;
    Opt<Str> value = string_literal_value(ts_[i].text);
    if (!value) return std::nullopt;
    return Message{i, text(*value)};
  }

  struct Placeholder {
    std::string digits;  // a position as written, or empty
    // For a position this is the digits after an underscore, so `{0}` is stored as `_0`, the name
    // `position` quotes in its note.
    std::string name;
    bool raw = false;    // `{r#…`: the name `r`, then `#`
    std::string after_hash;
    bool display = false;  // closed after the name, with a spec that formats with `Display`
  };

  // Whether a format spec (the text between `:` and `}`) is well formed and
  // names no trait, so that the argument is formatted with `Display`:
  // [[fill]align][sign][#][0][width][.precision], as `format_args!` reads it.
  static bool displays(std::string_view spec) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto ident = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= '0' && c <= '9'); };
    auto align = [](char c) { return c == '<' || c == '^' || c == '>'; };
    std::size_t i = 0;
    std::size_t fill = 0;  // the fill character's length
    if (!spec.empty()) {
      (void)next_char(spec, fill);
    }
    // The fill has to be tried before a bare alignment, because an alignment character can itself
    // be the fill: in `>>5` the first `>` fills and the second aligns. The fill's length is
    // measured since it may take several bytes.
    if (fill < spec.size() && align(spec[fill])) {
      i = fill + 1;
    } else if (!spec.empty() && align(spec[0])) {
      i = 1;
    }
    if (i < spec.size() && (spec[i] == '+' || spec[i] == '-')) ++i;
    if (i < spec.size() && spec[i] == '#') ++i;
    // A `0` is the zero flag unless `$` follows. In `08` it is the flag and `8` the width, while
    // in `0$` it is left for the count, where it names argument 0.
    if (i < spec.size() && spec[i] == '0' && (i + 1 == spec.size() || spec[i + 1] != '$')) ++i;
    // A count: digits, or digits or a name before `$`.
    auto count = [&](std::size_t& at) {
      std::size_t j = at;
      if (j < spec.size() && digit(spec[j])) {
        while (j < spec.size() && digit(spec[j])) ++j;
        at = j < spec.size() && spec[j] == '$' ? j + 1 : j;
        return true;
      }
      while (j < spec.size() && ident(spec[j])) ++j;
      if (j > at && j < spec.size() && spec[j] == '$') {
        at = j + 1;
        return true;
      }
      return false;
    };
    (void)count(i);
    if (i < spec.size() && spec[i] == '.') {
      ++i;
      // The width may be absent, but a dot must be followed by a count.
      if (!count(i)) return false;
    }
    return i == spec.size();
  }

  // The placeholders the shorthand reduces, as it reads them; none when it
  // gives up on the message and leaves it as written.
  static std::optional<std::vector<Placeholder>> placeholders(std::string_view t) {
    std::vector<Placeholder> found;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    for (;;) {
      std::size_t open = t.find('{', i);
      if (open == std::string_view::npos) return found;
      i = open + 1;
      // `{{` is an escaped brace; both characters are skipped so that the second does not open a
      // placeholder.
      if (i < t.size() && t[i] == '{') {
        ++i;
        continue;
      }
      if (i == t.size()) return std::nullopt;
      Placeholder p;
      std::size_t start = i;
      if (digit(t[i])) {
        while (i < t.size() && digit(t[i])) ++i;
        p.digits = std::string(t.substr(start, i - start));
        p.name = "_" + p.digits;
      } else if (letter(t[i])) {
        while (i < t.size() && (letter(t[i]) || digit(t[i]))) ++i;
        p.name = std::string(t.substr(start, i - start));
      } else {
        // An empty hole `{}`, or one starting with a space or other character, ends the reading
        // for the whole message.
        return std::nullopt;
      }
      if (i == t.size()) return std::nullopt;
      // For `{r#type}` the name stops at `#`, leaving `r` as the name and `type` as `after_hash`.
      // `i` stays on the `#`, so neither branch below matches and `display` remains false.
      if (p.name == "r" && t[i] == '#') {
        p.raw = true;
        std::size_t j = i + 1;
        while (j < t.size() && (letter(t[j]) || digit(t[j]))) ++j;
        p.after_hash = std::string(t.substr(i + 1, j - i - 1));
      }
      if (t[i] == '}') {
        p.display = true;
      } else if (t[i] == ':') {
        std::size_t close = t.find('}', i);
        // Everything up to the next `}` is the spec; with no closing brace the placeholder is
        // kept, but not as one shown with `Display`.
        p.display = close != std::string_view::npos && displays(t.substr(i + 1, close - i - 1));
      }
      found.push_back(std::move(p));
    }
  }

  // `fields` are those the message can name, of the variant named at
  // `variant` or of the type; an enum's own message is written by every
  // variant, whatever its fields.
  void message(std::uint32_t index, const Fields& fields, TokenIndex variant, bool enum_message = false) {
    std::optional<Message> m = read(index);
    if (!m) return;
    std::optional<std::vector<Placeholder>> ps = placeholders(m->value);
    if (!ps || ps->empty()) return;
    for (const Placeholder& p : *ps) {
      // The raw form is tested first because its name is just `r`, which would tell the later
      // checks nothing about what was written.
      if (p.raw) {
        SourceSpan at = place(ts_[m->literal].span);
        std::string raw = p.after_hash.empty() ? "r#" : "r#" + p.after_hash;
        std::string plain = p.after_hash.empty() ? "name" : p.after_hash;
        warn(at, "`{" + raw + "}` is read as the placeholder `{r}` followed by `#" + p.after_hash + "`",
             "write `{" + plain + "}`: a placeholder names a raw field without `r#`");
      } else if (!p.digits.empty() && !enum_message) {
        position(m->literal, p, fields, variant);
      } else if (p.display) {
        itself(m->literal, p, fields, variant);
      }
    }
  }

  // `{self}`, and `{Self}` where `Self` is a unit struct's value: the
  // message displays the value with the impl that writes it, which calls
  // itself until the stack overflows. Another trait (`{self:?}`) does not.
  void itself(TokenIndex literal, const Placeholder& p, const Fields& fields, TokenIndex variant) {
    // `Self` can be used as a value only for some types; here it counts just for a unit struct,
    // whereas `self` is reported for any type.
    bool unit_struct = in_.data == DeriveInput::Data::struct_ && in_.fields.shape == Fields::Shape::unit;
    if (p.name != "self" && (p.name != "Self" || !unit_struct)) return;
    std::string name = text(ts_[in_.name].text);
    std::string owner = name;
    if (variant != TokenIndex::None) owner += "::" + text(ts_[variant].text);
    std::string hole = "`{" + p.name + "}`";
    std::string what = p.name == "self" ? "the value" : "the unit struct `" + name + "` itself";
    // The help depends on what can be shown instead: the first named field, `{0}` for a tuple with
    // fields, or plain text when there is no field to offer.
    std::string help;
    if (p.name == "Self") {
      help = "write the name as text: `" + name + "`";
    } else if (fields.shape == Fields::Shape::named && fields.fields.size() > 0) {
      help = "show a field instead: `{" + text(ts_[fields.fields[0].name].text) + "}`";
    } else if (fields.shape == Fields::Shape::unnamed && fields.fields.size() > 0) {
      help = "show a field instead: `{0}`";
    } else {
      help = "write the text itself, or `{{self}}` for the word in braces";
    }
    warn(place(ts_[literal].span),
         hole + " in the message of `" + owner + "` displays " + what +
             " with this same `Display` impl: it calls itself until the stack overflows",
         help);
  }

  // Whether the position names a field; reported where it does not.
  void position(TokenIndex literal, const Placeholder& p, const Fields& fields, TokenIndex variant) {
    // Named fields count as zero here because a position can only reach the fields of a tuple
    // shape.
    std::size_t n = fields.shape == Fields::Shape::unnamed ? fields.fields.size() : 0;
    // Strips leading zeros but keeps the last digit, so `007` gives `7` with two zeros stripped,
    // and `00` gives `0` with one.
    std::size_t zeros = 0;
    while (zeros + 1 < p.digits.size() && p.digits[zeros] == '0') ++zeros;
    std::string plain = p.digits.substr(zeros);
    // Nine digits stay below 1,000,000,000, which fits even a 32-bit `unsigned long`, so
    // `std::stoul` cannot throw. A longer number is treated as beyond the last field.
    bool small = plain.size() <= 9;
    std::size_t k = small ? std::stoul(plain) : 0;
    if (small && k < n && zeros == 0) return;  // `_k` is a field's binding
    SourceSpan at = place(ts_[literal].span);
    std::string owner = text(ts_[in_.name].text);
    if (variant != TokenIndex::None) owner += "::" + text(ts_[variant].text);
    std::string hole = "`{" + p.digits + "}`";
    std::string note = "note: the derive passes it on as `" + p.name + "`, which nothing binds";
    // Must precede the `n == 0` branch: a struct with named fields also has `n` at zero, and would
    // be told that it has no fields.
    if (fields.shape == Fields::Shape::named && fields.fields.size() > 0) {
      warn(at, hole + " names no field: the fields of `" + owner + "` have names",
           "name the field: `{" + text(ts_[fields.fields[0].name].text) + "}`");
      out_.back().notes.push_back(note);
      return;
    }
    // Only a number with leading zeros gets here, as the early return took the others in range.
    // With two fields, `{01}` leads to the advice to write `{1}`.
    if (small && k < n) {
      warn(at, hole + " names no field: a position is written without leading zeros", "write `{" + plain + "}`");
    } else if (n == 0) {
      warn(at, hole + " names no field: `" + owner + "` has no fields",
           "remove it, or write `{{` and `}}` for braces in the text");
    } else {
      // With three fields the range reads `{0}` to `{2}`; with one, only `{0}` is offered.
      std::string range = n == 1 ? "`{0}`" : "`{0}` to `{" + std::to_string(n - 1) + "}`";
      warn(at, hole + " names no field: `" + owner + "` has " + std::to_string(n) + (n == 1 ? " field" : " fields"),
           "positions count from 0: " + range);
    }
    out_.back().notes.push_back(note);
  }

  const LexedSource& lx_;
  const LineIndex& lines_;
  const DeriveSite& site_;
  Tokens ts_;
  const Facts& facts_;
  const DeriveInput& in_;
  // Warnings in the order the checks run, which is not source order: a variant's field warnings
  // come before its message's.
  std::vector<Diagnostic> out_;
};

// The source text of a span on one line, when short enough to quote.
std::string quoted(const LexedSource& lx, SourceSpan s, const char* otherwise) {
  std::string_view t = std::string_view(lx.text).substr(s.lo, s.hi - s.lo);
  // The limit of 40 is in bytes, not characters. A longer text, or one that spans lines, is
  // replaced by the caller's wording so the help stays on one line.
  if (s.line != s.end_line || t.size() > 40) return otherwise;
  return "`" + std::string(t) + "`";
}

}  // namespace lints_detail
}  // namespace

Lints lint_derive(const LexedSource& lx, const LineIndex& lines, const DeriveSite& site, Tokens input,
                  const Facts& facts) {
  // Without a successful parse there is no input to examine, so the result is empty.
  if (!facts.parsed) return {};
  Lints found = lints_detail::Linter(lx, lines, site, input, facts).run();
  // Placeholders in one message share the literal's span, so a stable sort is needed to keep their
  // warnings in the order they were written.
  std::stable_sort(found.warnings.begin(), found.warnings.end(),
                   [](const Diagnostic& a, const Diagnostic& b) { return a.span.lo < b.span.lo; });
  return found;
}

std::optional<Diagnostic> doc_panic(const LexedSource& lx, const LineIndex& lines, const DeriveSite& site,
                                    Tokens input, const Facts& facts, std::string_view panic_message) {
  const Facts::Panic& p = facts.panic;
  bool multi_line = p.kind == PanicKind::multi_line;
  // Only the two doc panics are explained here; for another kind the caller gets nothing. The null
  // test also guards the dereference of `p.attribute` further down.
  if ((!multi_line && p.kind != PanicKind::doc_not_string) || p.attribute == nullptr || !facts.parsed) {
    return std::nullopt;
  }
  const DeriveInput& in = facts.input;
  lints_detail::Linter linter(lx, lines, site, input, facts);
  View<Attribute> attrs = p.variant == npos ? in.attrs : in.variants[p.variant].attrs;
  // Counts only `doc` attributes that carry a string, the form a doc comment takes. One like
  // `#[doc(hidden)]` is not text, and this count is what separates the cases below.
  auto is_text = [&](const Attribute& a) { return has_path(a, "doc") && name_value_string(input, a) != TokenIndex::None; };
  const Attribute* first_text = nullptr;
  std::size_t texts = 0;
  for (const Attribute& a : attrs) {
    if (!is_text(a)) continue;
    if (!first_text) first_text = &a;
    ++texts;
  }
  const Attribute& blamed = *p.attribute;
  std::string label, help;
  // With at most one text among the attributes, the clash is not between two doc lines but with
  // some other `doc` attribute, so the advice is about that one and quotes it when it is short.
  if (multi_line && texts <= 1) {
    std::string other = lints_detail::quoted(lx, linter.attr_span(blamed), "the other doc attribute");
    label = "a second doc attribute";
    // Comparing the pointers compares source order, which holds only while both point into the
    // same attribute list. A text after the blamed attribute can be moved ahead of it; otherwise
    // only the ignoring attribute is suggested.
    help = first_text && first_text > &blamed
               ? "put the doc comment first, then " + other + ", and add `#[ignore_extra_doc_attributes]` to the type"
               : "add `#[ignore_extra_doc_attributes]` to the type: the first doc attribute is then the message";
  } else if (multi_line) {
    label = "a second doc line";
    help = "write the message on one line or in a block comment (`/** … */`), or add "
           "`#[ignore_extra_doc_attributes]` to the type to use the first line";
  } else {
    std::string self = lints_detail::quoted(lx, linter.attr_span(blamed), "this attribute");
    label = "read as the message, but not a doc comment";
    // If a text exists, moving it to the front lets it be read as the message; if there is none,
    // one has to be written.
    help = first_text ? "put the doc comment first, then " + self
                      : "write the message as a doc comment (`/// …`) or `#[quillet(\"…\")]` before it";
  }
  Diagnostic d;
  d.message = "proc-macro derive panicked";
  d.span = linter.attr_span(blamed);
  d.label = label;
  // The derive's path is added as a second place only when it ends at or before the start of the
  // blamed attribute, so not when the attribute stands above the derive.
  if (site.path_span.hi <= d.span.lo) d.secondary.push_back({site.path_span, "in this derive macro expansion"});
  d.notes.push_back("help: message: " + std::string(panic_message));
  d.notes.push_back("help: " + help);
  return d;
}

}  // namespace quillet::cli
