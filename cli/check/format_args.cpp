// The format string as rustc_parse_format reads it, and the argument checks
// of rustc's `format_args!`, step for step: the same grammar, the same first
// error, the same places. The order of the checks, and which error hides
// which, is the compiler's; the tests hold it to rustc itself.
#include "check/format_args.h"

#include <algorithm>
#include <optional>

#include "base/chars.h"
#include "lib.h"
#include "read/placeholders.h"

namespace quillet::cli {

namespace {

// A byte range in the literal's source text (the snippet).
struct Range {
  // Half open: hi is the byte after the last one, and lo == hi marks a point between two
  // characters.
  std::size_t lo = 0, hi = 0;
};

// One character of the value, and where it lies in the snippet.
struct Ch {
  char32_t c;
  std::size_t at;  // its byte offset in the value
  Range r;
};

bool white_space(char32_t c) { return chars::is_white_space(c); }

// XID_Start leaves `_` out while XID_Continue has it, so the extra test is needed just here.
bool id_start(char32_t c) { return c == '_' || is_xid_start(c); }
bool id_continue(char32_t c) { return is_xid_continue(c); }

std::vector<Ch> decode_all(std::string_view s) {
  std::vector<Ch> out;
  for (std::size_t i = 0; i < s.size();) {
    chars::Decoded d = chars::decode(s.data(), s.size(), i);
    // A byte that does not decode stands as U+FFFD with length 1, so the loop moves on whatever
    // the input.
    if (d.len == 0) d = {0xFFFD, 1};
    // The range is the offset in the value for now; check_format shifts it into the snippet.
    out.push_back({d.ch, i, {i, i + d.len}});
    i += d.len;
  }
  return out;
}

// The characters of a cooked literal's body with their source ranges, or
// nothing when the body does not unescape to `value`.
std::optional<std::vector<Ch>> unescape_matching(std::string_view body, std::size_t base, std::string_view value) {
  // The value is decoded beside the body so that each unescaped character can be checked against
  // its counterpart and take over its offset.
  std::vector<Ch> value_chars = decode_all(value);
  std::vector<Ch> out;
  std::size_t i = 0;
  auto hex = [](char c) { return chars::hex_digit(static_cast<unsigned char>(c)); };
  while (i < body.size()) {
    std::size_t start = i;
    char32_t c;
    if (body[i] != '\\') {
      chars::Decoded d = chars::decode(body.data(), body.size(), i);
      if (d.len == 0) return std::nullopt;
      c = d.ch;
      i += d.len;
      // A bare CR is refused by the lexer; CRLF is read as LF.
      if (c == '\r') return std::nullopt;
    } else {
      if (i + 1 >= body.size()) return std::nullopt;
      char e = body[i + 1];
      i += 2;
      switch (e) {
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case '\\': c = '\\'; break;
        case '0': c = 0; break;
        case '\'': c = '\''; break;
        case '"': c = '"'; break;
        case 'x': {
          if (i + 2 > body.size() || hex(body[i]) < 0 || hex(body[i + 1]) < 0) return std::nullopt;
          c = static_cast<char32_t>(hex(body[i]) * 16 + hex(body[i + 1]));
          if (c > 0x7F) return std::nullopt;
          i += 2;
          break;
        }
        case 'u': {
          if (i >= body.size() || body[i] != '{') return std::nullopt;
          ++i;
          c = 0;
          int digits = 0;
          while (i < body.size() && body[i] != '}') {
            if (body[i] != '_') {
              if (hex(body[i]) < 0 || ++digits > 6) return std::nullopt;
              c = c * 16 + static_cast<char32_t>(hex(body[i]));
            }
            ++i;
          }
          if (i >= body.size() || digits == 0) return std::nullopt;
          ++i;
          break;
        }
        case '\n': {
          // A line continuation: the line end and the white space after it go.
          while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) ++i;
          // A continuation yields no character, so it skips the comparison below; the next
          // character's range starts after the white space.
          continue;
        }
        default: return std::nullopt;
      }
    }
    // The first difference shows that this source text is not how the value was written, and
    // offsets into it would mislead.
    if (out.size() >= value_chars.size() || value_chars[out.size()].c != c) return std::nullopt;
    out.push_back({c, value_chars[out.size()].at, {base + start, base + i}});
  }
  // A body that ends before the value does is no match either.
  if (out.size() != value_chars.size()) return std::nullopt;
  return out;
}

enum class Suggest { none, use_positional, remove_raw, reorder, add_colon };

// An error in offsets of the snippet, before it is tied to the file. parse_error turns it into a
// Diagnostic; it reads replacement just for Suggest::reorder and leaves out an empty note.
struct ParseError {
  std::string description;
  std::string note;
  std::string label;
  Range span;
  std::string secondary_label;
  std::optional<Range> secondary;
  Suggest suggest = Suggest::none;
  Range suggest_span;
  std::string replacement;
};

enum class Pos { implicit, index, named };
// How a width or precision is given: left out, a number (`5`), an argument by index (`5$`), by
// name (`w$`), or the next argument in turn (`.*`).
enum class CountKind { implied, is, param, name, star };

struct Count {
  CountKind kind = CountKind::implied;
  // The number itself for `is`, the argument's index for `param` and `star`.
  std::size_t n = 0;
  std::string name;
  Range name_span;
};

struct Spec {
  bool fill = false;
  char32_t fill_char = 0;
  Range fill_span;
  bool align = false, sign = false, alternate = false, zero_pad = false, debug_hex = false;
  Count width, precision;
  // ty_span is set when the trait was read as a word; for `?`, `x` and `X` it stays empty.
  std::optional<Range> width_span, precision_span, ty_span;
  // The trait as written, empty for Display. `x?` and `X?` are held as `?` with debug_hex set.
  std::string ty;

  // True for a hole that asks for no formatting, which captured_field requires before it reads
  // `{a.b}` as a field access.
  [[nodiscard]] bool is_default() const {
    return !fill && !align && !sign && !alternate && !zero_pad && !debug_hex && width.kind == CountKind::implied &&
           precision.kind == CountKind::implied && ty.empty() && !width_span && !precision_span;
  }
  // The options beside the trait, which the compiler's note about flags looks at.
  [[nodiscard]] bool has_options() const {
    return fill || align || sign || alternate || zero_pad || debug_hex || width.kind != CountKind::implied ||
           precision.kind != CountKind::implied;
  }
};

struct Argument {
  Pos pos = Pos::implicit;
  // The index for an implicit or numbered place; a named one leaves it 0.
  std::size_t n = 0;
  std::string name;
  Range position_span;
  Spec spec;
  std::optional<Range> placeholder;  // `{` to `}`, in a source literal only
};

// A cursor over the decoded characters. run fills pieces with the holes it could close and errors
// with what went wrong, and check_format reports errors.front() alone. So the order in errors
// matters: a general error is pushed to the back, and a more exact hint is inserted at the front.
// The value is held as a view and must outlive the parser.
class Parser {
 public:
  Parser(std::vector<Ch> chars, std::string_view value, std::size_t end_of_snippet, bool source)
      : in_(std::move(chars)), value_(value), end_(end_of_snippet), source_(source) {}

  std::vector<Argument> pieces;
  std::vector<ParseError> errors;

  // The hints that name a hole's fault go before the errors of the same
  // hole; no hole after a faulty one is read.
  void run() {
    // A bad name or number does not break off its hole: the error is queued, the hole is read on,
    // and the loop stops here.
    while (i_ < in_.size() && errors.empty()) {
      char32_t c = in_[i_].c;
      if (c == '{') {
        Range open = in_[i_].r;
        ++i_;
        // In `{{{a}` the first two braces are an escape and the third opens the hole `a`.
        if (peek_is('{')) {
          ++i_;
          continue;
        }
        // Kept for closing_brace, which points back at it when the hole stays open.
        last_open_ = open;
        Argument arg = argument();
        std::optional<Range> close = closing_brace(arg);
        // The compiler reads no further than a hole it cannot close.
        if (!close) return;
        if (source_) arg.placeholder = Range{open.lo, close->hi};
        pieces.push_back(std::move(arg));
      } else if (c == '}') {
        Range r = in_[i_].r;
        ++i_;
        if (peek_is('}')) {
          ++i_;
          continue;
        }
        errors.push_back({"unmatched `}` found", "if you intended to print `}`, you can escape it using `}}`",
                          "unmatched `}`", r, "", std::nullopt, Suggest::none, {}, {}});
        return;
      } else {
        ++i_;
      }
    }
  }

 private:
  [[nodiscard]] bool peek_is(char32_t c) const { return i_ < in_.size() && in_[i_].c == c; }
  // The snippet offset where character k starts. One past the last character is a valid k and
  // gives end_, so a range may run to the end of the text.
  [[nodiscard]] std::size_t pos_of(std::size_t k) const { return k < in_.size() ? in_[k].r.lo : end_; }
  [[nodiscard]] std::size_t value_at(std::size_t k) const { return k < in_.size() ? in_[k].at : value_.size(); }

  bool consume(char32_t c) {
    if (!peek_is(c)) return false;
    ++i_;
    return true;
  }

  void ws() {
    while (i_ < in_.size() && white_space(in_[i_].c)) ++i_;
  }

  std::string word() {
    // With no identifier here the result is empty and the cursor stays put, which callers use as
    // the test for a word.
    if (i_ >= in_.size() || !id_start(in_[i_].c)) return {};
    std::size_t start = i_++;
    while (i_ < in_.size() && id_continue(in_[i_].c)) ++i_;
    // The text is cut from the value, where escapes are already resolved, and not from the
    // snippet.
    std::string w(value_.substr(in_[start].at, value_at(i_) - in_[start].at));
    if (w == "_") {
      errors.push_back({"invalid argument name `_`", "argument name cannot be a single underscore",
                        "invalid argument name", {in_[start].r.lo, pos_of(i_)}, "", std::nullopt, Suggest::none, {}, {}});
    }
    return w;
  }

  // Reads decimal digits; nullopt means there were none, and then nothing was consumed. An
  // overflow is queued as an error, but a number is still returned so that the rest of the hole
  // can be read.
  std::optional<std::size_t> integer() {
    std::size_t start = i_;
    std::uint32_t cur = 0;
    bool overflow = false;
    while (i_ < in_.size() && in_[i_].c >= '0' && in_[i_].c <= '9') {
      cur = cur * 10 + (in_[i_].c - '0');
      if (cur > 0xFFFF) {
        overflow = true;
        // Wraps as a 16-bit number: 70000 becomes 70000 - 65536 = 4464. This also keeps cur small
        // enough for the next digit, as 65535 * 10 + 9 fits in 32 bits.
        cur %= 0x10000;
      }
      ++i_;
    }
    if (i_ == start) return std::nullopt;
    if (overflow) {
      std::string digits(value_.substr(in_[start].at, value_at(i_) - in_[start].at));
      // The compiler's span takes in the character after the digits.
      std::size_t end = i_ < in_.size() ? in_[i_].r.hi : end_;
      errors.push_back({"integer `" + digits + "` does not fit into the type `u16` whose range is `0..=65535`", "",
                        "integer out of range for `u16`", {in_[start].r.lo, end}, "", std::nullopt, Suggest::none, {}, {}});
    }
    return cur;
  }

  // The argument's place: a number, a name, or none (the next implicit one).
  void position(Argument& arg) {
    if (std::optional<std::size_t> n = integer()) {
      arg.pos = Pos::index;
      arg.n = *n;
      return;
    }
    if (i_ < in_.size() && id_start(in_[i_].c)) {
      std::size_t start = i_;
      std::string w = word();
      // The character after `#` must start a name, so `{r#}` is not taken for a raw identifier and
      // fails later at the missing brace.
      if (w == "r" && peek_is('#') && i_ + 1 < in_.size() && id_start(in_[i_ + 1].c)) {
        Range prefix{in_[start].r.lo, in_[i_].r.hi};
        ++i_;
        w = word();
        ParseError e{"raw identifiers are not supported",
                     "identifiers in format strings can be keywords and don't need to be prefixed with `r#`",
                     "raw identifier used here", {in_[start].r.lo, pos_of(i_)}, "", std::nullopt, Suggest::none, {}, {}};
        e.suggest = Suggest::remove_raw;
        e.suggest_span = prefix;
        // At the front, ahead of the error that word has queued if the name is `_`.
        errors.insert(errors.begin(), std::move(e));
      }
      arg.pos = Pos::named;
      arg.name = std::move(w);
    }
  }

  Argument argument() {
    Argument arg;
    std::size_t start = i_;
    position(arg);
    ws();
    std::size_t end = i_;
    arg.spec = format();
    // Numbered after the spec is read, because `.*` takes its argument first: in `{:.*}` the
    // precision is argument 0 and the value argument 1.
    if (arg.pos == Pos::implicit) arg.n = next_arg_++;
    arg.position_span = {pos_of(start), pos_of(end)};
    return arg;
  }

  // Reads a width or precision. A plain number is a literal count, and a number or name followed
  // by `$` refers to an argument; with neither, the kind stays implied and the cursor is back
  // where it started.
  Count count() {
    Count c;
    std::size_t start = i_;
    if (std::optional<std::size_t> n = integer()) {
      c.kind = consume('$') ? CountKind::param : CountKind::is;
      c.n = *n;
      return c;
    }
    // In `{:e}` the word `e` has no `$` after it, so the cursor goes back and format reads `e` as
    // the trait.
    std::string w = word();
    if (w.empty()) return c;
    if (peek_is('$')) {
      c.kind = CountKind::name;
      c.name = std::move(w);
      c.name_span = {pos_of(start), pos_of(i_)};
      ++i_;
      return c;
    }
    // Not a count after all: read again as the trait.
    i_ = start;
    return c;
  }

  // Reads what follows the `:` in the fixed order fill, alignment, sign, `#`, `0`, width,
  // precision, trait. Each part may be missing, and without a `:` the spec keeps its defaults.
  // What it cannot read is left for closing_brace to complain about.
  Spec format() {
    Spec s;
    if (!consume(':')) return s;
    // A fill is known by the alignment after it, so this looks one character ahead. Any character
    // will do: `{:}>5}` is padded with `}`, and the hole ends at the second closing brace.
    if (i_ + 1 < in_.size() && (in_[i_ + 1].c == '<' || in_[i_ + 1].c == '>' || in_[i_ + 1].c == '^')) {
      s.fill = true;
      s.fill_char = in_[i_].c;
      s.fill_span = in_[i_].r;
      ++i_;
    }
    s.align = consume('<') || consume('>') || consume('^');
    s.sign = consume('+') || consume('-');
    s.alternate = consume('#');
    bool have_width = false;
    // A zero is the padding flag unless `$` follows: `{:08}` is zero_pad with width 8, while
    // `{:0$}` takes its width from argument 0.
    if (peek_is('0')) {
      std::size_t zero = i_++;
      if (peek_is('$')) {
        ++i_;
        s.width.kind = CountKind::param;
        s.width.n = 0;
        s.width_span = Range{in_[zero].r.lo, pos_of(i_)};
        have_width = true;
      } else {
        s.zero_pad = true;
      }
    }
    if (!have_width) {
      std::size_t start = i_;
      s.width = count();
      if (s.width.kind != CountKind::implied) s.width_span = Range{pos_of(start), pos_of(i_)};
    }
    if (peek_is('.')) {
      std::size_t dot = i_++;
      if (consume('*')) {
        s.precision.kind = CountKind::star;
        // The star draws from the same counter as the implicit places.
        s.precision.n = next_arg_++;
      } else {
        s.precision = count();
      }
      s.precision_span = Range{in_[dot].r.lo, pos_of(i_)};
    }
    std::size_t ty_start = i_;
    // Tried before word, which would swallow the `x`. So `{:xy}` is read as trait `x` and fails at
    // the `y` instead of naming an unknown trait.
    if (consume('x')) {
      s.ty = consume('?') ? (s.debug_hex = true, "?") : "x";
    } else if (consume('X')) {
      s.ty = consume('?') ? (s.debug_hex = true, "?") : "X";
    } else if (peek_is('?')) {
      Range q = in_[i_++].r;
      s.ty = "?";
      // `{:?x}` has the two the wrong way round. The help offers `x?`; closing_brace then fails as
      // well, and its error lands behind this one.
      if (i_ < in_.size() && (in_[i_].c == '#' || in_[i_].c == 'x' || in_[i_].c == 'X')) {
        char32_t c = in_[i_].c;
        std::string cs(1, static_cast<char>(c));
        ParseError e{"expected `}`, found `" + cs + "`", "", "expected `'}'`", in_[i_].r, "", std::nullopt, Suggest::none, {}, {}};
        e.suggest = Suggest::reorder;
        e.suggest_span = {q.lo, in_[i_].r.hi};
        e.replacement = cs + "?";
        errors.insert(errors.begin(), std::move(e));
      }
    } else {
      s.ty = word();
      if (!s.ty.empty()) s.ty_span = Range{pos_of(ty_start), pos_of(i_)};
    }
    return s;
  }

  static std::string escape_debug_char(char32_t c) {
    std::string s;
    switch (c) {
      case '\t': return "\\t";
      case '\r': return "\\r";
      case '\n': return "\\n";
      case '\\': return "\\\\";
      case '\'': return "\\'";
      case '"': return "\\\"";
      case 0: return "\\0";
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      static const char digits[] = "0123456789abcdef";
      s = "\\u{";
      if (c >= 16) s += digits[c >> 4];
      s += digits[c & 15];
      return s + "}";
    }
    return escape_debug(utf8(c));
  }

  static std::string utf8(char32_t c) {
    char buf[4];
    unsigned n = chars::encode(c, buf);
    return std::string(buf, n);
  }

  // Returns the range of the `}` that ends the hole. Otherwise it queues a general error, puts a
  // hint in front of it when the next characters show a known mistake, and returns nullopt so that
  // run stops.
  std::optional<Range> closing_brace(const Argument& arg) {
    ws();
    if (i_ < in_.size() && in_[i_].c == '}') return in_[i_++].r;
    ParseError e;
    if (i_ < in_.size()) {
      // An empty range: the error points at the place before the character, not at the character.
      e.span = {in_[i_].r.lo, in_[i_].r.lo};
      e.description = "expected `}`, found `" + escape_debug_char(in_[i_].c) + "`";
    } else {
      e.span = {end_, end_};
      e.description = "expected `}` but string was terminated";
    }
    e.label = "expected `}`";
    // In `{:}<5` the `}` was taken as the fill, so the note explains that instead of suggesting
    // `{{`.
    if (arg.spec.fill && arg.spec.fill_char == '}') {
      e.note = "the character `}` is interpreted as a fill character because of the `:` that precedes it";
      e.secondary = arg.spec.fill_span;
      e.secondary_label = "this is not interpreted as a formatting closing brace";
    } else {
      e.note = "if you intended to print `{`, you can escape it using `{{`";
      e.secondary = last_open_;
      e.secondary_label = "because of this opening brace";
    }
    errors.push_back(std::move(e));
    // The hints need a character after the offending one, so `{?` at the end of the string gets
    // just the general error.
    if (i_ < in_.size() && i_ + 1 < in_.size()) {
      char32_t c = in_[i_].c, next = in_[i_ + 1].c;
      if (c == '?' && next == '}') {
        Range q = in_[i_++].r;
        ParseError m{"expected `}`, found `?`", "to print `{`, you can escape it using `{{`",
                     "expected `:` before `?` to format with `Debug`", q, "", std::nullopt, Suggest::none, {}, {}};
        m.suggest = Suggest::add_colon;
        m.suggest_span = q;
        errors.insert(errors.begin(), std::move(m));
      } else if (c == '?') {
        Range q = in_[i_++].r;
        // `{?:x}` has the trait ahead of the colon; the word after the colon goes into the advice,
        // here `x:?`.
        if (consume(':')) {
          std::string w = word();
          errors.insert(errors.begin(), ParseError{"expected format parameter to occur after `:`",
                                                   "`?` comes after `:`, try `" + w + ":?` instead",
                                                   "expected `?` to occur after `:`", q, "", std::nullopt, Suggest::none, {}, {}});
        }
      } else if (c == '<' || c == '^' || c == '>') {
        Range a = in_[i_++].r;
        std::string cs(1, static_cast<char>(c));
        errors.insert(errors.begin(),
                      ParseError{"expected alignment specifier after `:` in format string; example: `{:>?}`", "",
                                 "expected `" + cs + "` to occur after `:`", a, "", std::nullopt, Suggest::none, {}, {}});
      } else {
        captured_field(arg);
      }
    }
    return std::nullopt;
  }

  // `{a.b}`: a field or a tuple index after a name, which the compiler
  // names as such when a `}` ends it.
  void captured_field(const Argument& arg) {
    if (arg.pos != Pos::named || !arg.spec.is_default() || !peek_is('.')) return;
    ++i_;
    // The part after the dot is read as if it were a hole's content, which tells a name (`a.b`)
    // from an index (`a.0`). It may use up an implicit number, but that no longer matters because
    // run stops after this hole.
    Argument field = argument();
    if (!consume('}')) return;
    if (field.pos == Pos::implicit) return;
    ParseError e{field.pos == Pos::named ? "field access isn't supported" : "tuple index access isn't supported", "",
                 "not supported", {arg.position_span.lo, field.position_span.hi}, "", std::nullopt, Suggest::none, {}, {}};
    e.suggest = Suggest::use_positional;
    errors.insert(errors.begin(), std::move(e));
  }

  std::vector<Ch> in_;
  std::string_view value_;
  // An index into in_, not a byte offset; pos_of and value_at convert it.
  std::size_t i_ = 0;
  // Stands in for the position of a character past the last one, in offsets of the snippet.
  std::size_t end_;
  bool source_;
  // The next implicit argument, shared by `{}` and `.*`.
  std::size_t next_arg_ = 0;
  std::optional<Range> last_open_;
};

// Where an offset of the snippet lies in the file, over the literal's span.
class Place {
 public:
  // Keeps references, so the input and the line index must outlive it.
  Place(const FormatInput& in, const LineIndex& lines) : in_(in), lines_(lines) {}
  [[nodiscard]] SourceSpan at(Range r) const {
    return lines_.locate(static_cast<std::uint32_t>(in_.lo + r.lo), static_cast<std::uint32_t>(in_.lo + r.hi));
  }
  // Located only for an error: most messages have none.
  [[nodiscard]] SourceSpan whole() const { return lines_.locate(in_.lo, in_.hi); }
  // These are file offsets already, so in_.lo is not added.
  [[nodiscard]] SourceSpan bytes(FormatInput::Bytes b) const { return lines_.locate(b.lo, b.hi); }

 private:
  const FormatInput& in_;
  const LineIndex& lines_;
};

const char* const flags_note = "note: for information about formatting flags, visit https://doc.rust-lang.org/std/fmt/index.html";

// In UTF-8 a byte of the form 10xxxxxx continues a character, so a cut before it would split one.
// Offsets at or past the end count as boundaries.
bool boundary(std::string_view text, std::size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

Diagnostic parse_error(const ParseError& e, bool source, std::string_view snippet, const Place& place) {
  Diagnostic d;
  d.message = "invalid format string: " + e.description;
  // Offsets are used when the snippet is known to hold this value; otherwise the whole literal is
  // pointed at.
  d.span = source ? place.at(e.span) : place.whole();
  d.label = e.label + " in format string";
  if (source && e.secondary) d.secondary.push_back({place.at(*e.secondary), e.secondary_label});
  if (!e.note.empty()) d.notes.push_back("note: " + e.note);
  switch (e.suggest) {
    case Suggest::none: break;
    case Suggest::use_positional:
      d.notes.insert(d.notes.begin(),
                     "note: consider moving this expression to a local variable and then using the local here instead");
      // Laid unchecked onto a span whose text is not the literal, the
      // suggestion is dropped where it would cut a character.
      if (source || (boundary(snippet, e.span.lo) && boundary(snippet, e.span.hi)))
        d.notes.push_back("help: consider using a positional formatting argument instead");
      break;
    case Suggest::remove_raw:
      if (source) d.notes.push_back("help: remove the `r#`");
      break;
    case Suggest::reorder: d.notes.push_back("help: did you mean `" + e.replacement + "`?"); break;
    case Suggest::add_colon: d.notes.push_back("help: add a colon before the format specifier"); break;
  }
  return d;
}

std::string plural_args(std::size_t n) {
  if (n == 0) return "no arguments were given";
  if (n == 1) return "there is 1 argument";
  return "there are " + std::to_string(n) + " arguments";
}

// Whether argument `k` is pointed at exactly where the message is, in the
// message's own context: the compiler then merges the two places.
bool at_message(const FormatInput& in, std::size_t k) {
  // An argument with no entry counts as not coming from the expansion, and one with no span as
  // lying at the message itself.
  bool derive = k < in.from_expansion.size() && in.from_expansion[k];
  if (derive) return false;
  if (k >= in.argument_spans.size()) return true;
  return in.argument_spans[k].lo == in.lo && in.argument_spans[k].hi == in.hi;
}

SourceSpan argument_span(const FormatInput& in, std::size_t k, const Place& place) {
  return k < in.argument_spans.size() ? place.bytes(in.argument_spans[k]) : place.whole();
}

// Unused arguments that a hole captures by name anyway (`{{{a}` handed
// `a`, the shorthand's reading of `{a{{a}`): the compiler says that instead.
std::optional<Diagnostic> redundant_arguments(const FormatInput& in, const std::vector<Argument>& pieces,
                                              const std::vector<bool>& used, const Place& place) {
  std::vector<SourceSpan> spans;
  std::size_t n = 0;
  for (std::size_t k = 0; k < used.size() && k < in.argument_names.size(); ++k) {
    if (used[k]) continue;
    bool named = false;
    for (const Argument& a : pieces) named = named || (a.pos == Pos::named && a.name == in.argument_names[k]);
    if (!named) continue;
    // n counts arguments while spans holds distinct places, so two redundant arguments at one
    // place give the plural message with a single span.
    ++n;
    SourceSpan at = argument_span(in, k, place);
    bool seen = false;
    for (const SourceSpan& s : spans) seen = seen || (s.lo == at.lo && s.hi == at.hi);
    if (!seen) spans.push_back(at);
  }
  // check_format then reports the arguments as unused instead.
  if (n == 0) return std::nullopt;
  Diagnostic d;
  d.message = n == 1 ? "redundant argument" : "redundant arguments";
  d.span = spans.front();
  for (std::size_t k = 1; k < spans.size(); ++k) d.also.push_back({spans[k], {}});
  d.notes.push_back(n == 1 ? "note: the formatting specifier is referencing the binding already"
                           : "note: the formatting specifiers are referencing the bindings already");
  d.notes.push_back("help: this can be removed");
  return d;
}

// Where a format string looks written for printf (`%d`) or a shell (`$x`),
// which the compiler then names instead of counting the holes missing.
const char* foreign_syntax(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    // Flags come first, then width and precision, then a length, then the conversion: `%-5.2lf`
    // passes `-`, `5.2` and `l` and ends on `f`.
    std::size_t k = i + 1;
    while (k < s.size() && std::string_view("-+ #0").find(s[k]) != std::string_view::npos) ++k;
    while (k < s.size() && ((s[k] >= '0' && s[k] <= '9') || s[k] == '*' || s[k] == '.' || s[k] == '$')) ++k;
    while (k < s.size() && std::string_view("hlLqjzt").find(s[k]) != std::string_view::npos) ++k;
    if (k < s.size() && std::string_view("cdiefgosuxXEGaAp").find(s[k]) != std::string_view::npos) return "printf";
  }
  // A shell's: the compiler reads `$` after `$` until one is not `$$`,
  // `$N` or `$name`.
  for (std::size_t i = s.find('$'); i != std::string_view::npos && i + 1 < s.size(); i = s.find('$', i)) {
    char c = s[i + 1];
    if (c == '$') {
      i += 2;
      continue;
    }
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') return "shell";
    break;
  }
  return nullptr;
}

// At least one flag in used must be false, since args.front() is read below; check_format calls
// this just in that case.
Diagnostic unused_arguments(const FormatInput& in, const std::vector<bool>& used, const Place& place) {
  // The unused arguments are the primary spans; the message's own label is
  // one only where an argument is pointed at the message itself.
  std::vector<std::size_t> unused_at;
  bool merged = false;
  for (std::size_t k = 0; k < used.size(); ++k) {
    if (used[k]) continue;
    unused_at.push_back(k);
    merged = merged || at_message(in, k);
  }
  std::size_t unused = unused_at.size();
  Diagnostic d;
  std::string fmt_label;
  std::vector<Diagnostic::Primary> args;
  for (std::size_t k : unused_at) args.push_back({argument_span(in, k, place), "argument never used"});
  if (unused == 1) {
    d.message = "argument never used";
  } else {
    d.message = "multiple unused formatting arguments";
    fmt_label = "multiple missing formatting specifiers";
  }
  // There are two layouts. If several arguments are unused and one is pointed at the message, the
  // message is the primary span and the arguments follow it. Otherwise the first unused argument
  // is primary and, when there are several, the message becomes a secondary span.
  if (merged && !fmt_label.empty()) {
    d.span = place.whole();
    d.label = fmt_label;
    d.also = args;
  } else {
    d.span = args.front().span;
    d.label = args.front().label;
    d.also.assign(args.begin() + 1, args.end());
    if (!fmt_label.empty()) d.secondary.push_back({place.whole(), fmt_label});
  }
  // More than half of the arguments must be unused before another syntax is suspected: 2 of 3 will
  // do (3 / 2 = 1), 1 of 3 will not.
  bool detect = unused > in.arguments / 2;
  const char* foreign = detect ? foreign_syntax(in.value) : nullptr;
  if (foreign != nullptr) {
    d.notes.push_back("note: " + std::string(foreign) +
                      " formatting is not supported; see the documentation for `std::fmt`");
    d.notes.push_back("help: format specifiers use curly braces");
    // The advice about adding specifiers is left out once a foreign syntax has been named.
    return d;
  }
  if (unused == 1) {
    if (merged) d.also.push_back({place.whole(), "formatting specifier missing"});
    else d.secondary.push_back({place.whole(), "formatting specifier missing"});
  }
  // With no argument used at all, an example; else a count.
  bool none_used = std::find(used.begin(), used.end(), true) == used.end();
  std::string adding = unused == 1 ? "a format specifier" : std::to_string(unused) + " format specifiers";
  if (none_used) {
    // A suggestion: the string with a `{}` for each argument.
    d.suggestion = "format specifiers use curly braces, consider adding " + adding;
    // With the value `hi` and two arguments this gives `"hi{}{}"`. The value is escaped again
    // because the replacement is source text.
    d.replacement = "\"" + escape_debug(in.value);
    for (std::size_t k = 0; k < unused; ++k) d.replacement += "{}";
    d.replacement += "\"";
  } else if (unused > 1) {
    d.notes.push_back("note: consider adding " + adding);
  }
  return d;
}

}  // namespace

namespace {

// A spec that the compiler surely reads without a word, from `at` (after
// the `:`) to its `}`: `[align][sign]['#']['0'][width]['.' precision][trait]`
// with no fill, no `$` or `*`, numbers of at most four digits and a known
// trait. Anything else is left to the full reading.
bool plain_spec(std::string_view v, std::size_t& at) {
  // Takes at most one character of the set. It moves at, which is the caller's own position.
  auto eat = [&](std::string_view set) {
    if (at < v.size() && set.find(v[at]) != std::string_view::npos) return ++at, true;
    return false;
  };
  auto digits = [&] {
    std::size_t n = 0;
    while (at < v.size() && v[at] >= '0' && v[at] <= '9') ++at, ++n;
    return n;
  };
  // Any character before an alignment is its fill, a `}` too.
  if (at + 1 < v.size() && std::string_view("<>^").find(v[at + 1]) != std::string_view::npos) return false;
  (void)eat("<>^");
  (void)eat("+-");
  (void)eat("#");
  (void)eat("0");
  // Four digits stay under the u16 limit of 65535, so no overflow check is needed. A leading zero
  // was eaten as the flag and does not count.
  if (digits() > 4) return false;
  if (eat(".")) {
    std::size_t n = digits();
    // A dot with no number, as in `.*` or `.p$`, goes to the full reading.
    if (n == 0 || n > 4) return false;
  }
  if (eat("xX")) {
    (void)eat("?");
  } else {
    (void)eat("?eEobp");
  }
  // Leaves at on the `}` for format_is_plain. A `$`, a space or an unknown trait ends up here as
  // false.
  return at < v.size() && v[at] == '}';
}

}  // namespace

// A quick test that lets check_messages skip the full check. True means that the string parses,
// captures no name and uses each argument exactly once; false means just that check_format has to
// decide.
bool format_is_plain(std::string_view value, std::size_t arguments) {
  // Text and holes that take the next argument in order, with plain specs.
  std::size_t holes = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c != '{' && c != '}') continue;
    if (i + 1 < value.size() && value[i + 1] == c) {
      ++i;
      continue;
    }
    // A single `}` is an error and so is a `{` at the very end; both need the full check for their
    // wording.
    if (c == '}' || i + 1 >= value.size()) return false;
    std::size_t at = i + 1;
    if (value[at] == ':' && !plain_spec(value, ++at)) return false;
    // `{0}` and `{a}` stop here, as their first character is neither `:` nor `}`.
    if (value[at] != '}') return false;
    ++holes;
    // The loop's own step then passes the `}`.
    i = at;
  }
  return holes == arguments;
}

// Decides first whether offsets in the value can be mapped into the source text, then parses. A
// parse error ends the check at once. Otherwise each hole is resolved to arguments or captured
// names, and the verdict may hold unknown traits, one error for invalid places and one for unused
// arguments, in that order.
FormatVerdict check_format(const FormatInput& in, const LineIndex& lines) {
  FormatVerdict v;
  // Error offsets land inside the literal's text only when that text is a
  // literal with this very value; otherwise at the offset from the span's
  // start, or the whole span.
  bool source = false;
  std::vector<Ch> chars;
  std::size_t end_of_snippet = in.snippet.size();
  if (in.raw_hashes >= 0) {
    source = true;
    auto hashes = static_cast<std::size_t>(in.raw_hashes);
    chars = decode_all(in.value);
    // A raw literal has `r`, the hashes and a quote before its text: in `r#"a"#` the `a` moves
    // from 0 to 0 + 1 + 2 = 3. The end is then 6 - 1 - 1 = 4, where the closing quote stands.
    for (Ch& c : chars) c.r = {c.r.lo + hashes + 2, c.r.hi + hashes + 2};
    end_of_snippet = in.snippet.size() >= hashes + 1 ? in.snippet.size() - hashes - 1 : 0;
  } else if (in.snippet.size() >= 2 && in.snippet.front() == '"' && in.snippet.back() == '"') {
    if (std::optional<std::vector<Ch>> m = unescape_matching(in.snippet.substr(1, in.snippet.size() - 2), 1, in.value)) {
      source = true;
      chars = std::move(*m);
      // The end lies after the last character that the value keeps, so a line continuation that
      // closes the string is left out. An empty value ends at 1, just inside the quote.
      end_of_snippet = chars.empty() ? 1 : chars.back().r.hi;
    }
  }
  if (!source) {
    chars = decode_all(in.value);
    // Counted as if a single quote mark came before the value, whatever the snippet holds.
    for (Ch& c : chars) c.r = {c.r.lo + 1, c.r.hi + 1};
  }
  Place place(in, lines);
  Parser p(std::move(chars), in.value, end_of_snippet, source);
  p.run();
  if (!p.errors.empty()) {
    // Tells check_messages that the holes were not resolved, so it marks this message's arguments
    // as dropped.
    v.arguments_resolved = false;
    v.errors.push_back(parse_error(p.errors.front(), source, in.snippet, place));
    return v;
  }

  auto span_of = [&](std::optional<Range> r) { return r && source ? place.at(*r) : place.whole(); };
  struct Invalid {
    std::size_t index;
    std::optional<Range> span;
  };
  std::vector<Invalid> invalid;
  bool any_number = false;
  std::vector<bool> used(in.arguments);
  // An index in range marks its argument as used; one out of range is kept for a joint error after
  // the loop.
  auto index_ref = [&](std::size_t index, std::optional<Range> span) {
    if (index >= in.arguments) invalid.push_back({index, span});
    else used[index] = true;
  };
  auto named_ref = [&](const std::string& name, std::optional<Range> span) {
    // A name is captured once, at its first use, and is not matched against the arguments here.
    for (const FormatVerdict::Capture& c : v.captures) {
      if (c.name == name) return;
    }
    v.captures.push_back({name, span_of(span)});
  };
  for (const Argument& a : p.pieces) {
    std::optional<Range> position_span = a.position_span;
    switch (a.pos) {
      case Pos::implicit: index_ref(a.n, position_span); break;
      case Pos::index:
        any_number = true;
        index_ref(a.n, position_span);
        break;
      case Pos::named: named_ref(a.name, position_span); break;
    }
    const Spec& s = a.spec;
    static const char* const traits[] = {"", "?", "e", "E", "o", "p", "b", "x", "X"};
    bool known = false;
    for (const char* t : traits) known = known || s.ty == t;
    if (!known) {
      Diagnostic d;
      d.message = "unknown format trait `" + s.ty + "`";
      // The compiler lays the trait's offsets on the span unchecked.
      d.span = s.ty_span ? place.at(*s.ty_span) : place.whole();
      d.notes.push_back(
          "note: the only appropriate formatting traits are:\n"
          "- ``, which uses the `Display` trait\n"
          "- `?`, which uses the `Debug` trait\n"
          "- `e`, which uses the `LowerExp` trait\n"
          "- `E`, which uses the `UpperExp` trait\n"
          "- `o`, which uses the `Octal` trait\n"
          "- `p`, which uses the `Pointer` trait\n"
          "- `b`, which uses the `Binary` trait\n"
          "- `x`, which uses the `LowerHex` trait\n"
          "- `X`, which uses the `UpperHex` trait");
      for (const char* t : {"Display", "Debug", "LowerExp", "UpperExp", "Octal", "Pointer", "Binary", "LowerHex",
                            "UpperHex"})
        d.tool_only.push_back("help: use the `" + std::string(t) + "` trait");
      // The loop goes on after an unknown trait, so the hole's width and precision still mark
      // their arguments as used.
      v.errors.push_back(std::move(d));
    }
    // Precision before width, as the compiler resolves them.
    for (const auto* c : {&s.precision, &s.width}) {
      std::optional<Range> span = c == &s.precision ? s.precision_span : s.width_span;
      switch (c->kind) {
        case CountKind::implied:
        case CountKind::is: break;
        case CountKind::param:
          any_number = true;
          index_ref(c->n, span);
          break;
        // A star leaves any_number alone, because it takes the next place just as `{}` does.
        case CountKind::star: index_ref(c->n, span); break;
        case CountKind::name: named_ref(c->name, c->name_span); break;
      }
    }
  }
  if (!invalid.empty()) {
    Diagnostic d;
    bool options = false;
    for (const Argument& a : p.pieces) options = options || a.spec.has_options();
    if (!any_number) {
      // Only implicit places: a count of the holes against the arguments.
      std::size_t holes = 0;
      std::vector<SourceSpan> spans;
      for (const Argument& a : p.pieces) {
        std::optional<Range> at;
        // A `{:.*}` asks for two arguments, so with one given the message counts 2 positional
        // arguments against 1. It still yields a single span, as the placeholder replaces that of
        // the precision.
        if (a.spec.precision.kind == CountKind::star) {
          ++holes;
          at = a.spec.precision_span;
        }
        if (a.pos == Pos::implicit) {
          ++holes;
          at = a.placeholder;
        }
        if (at && source) spans.push_back(place.at(*at));
      }
      d.message = std::to_string(holes) + " positional argument" + (holes == 1 ? "" : "s") +
                  " in format string, but " + plural_args(in.arguments);
      if (spans.empty()) {
        d.span = place.whole();
      } else {
        d.span = spans.front();
        for (auto it = spans.begin() + 1; it != spans.end(); ++it) d.also.push_back({*it, {}});
      }
      // Each argument is pointed at too, at the message's place; those that
      // resolve in the message's own context are primary spans of their own.
      std::size_t plain = 0;
      for (std::size_t k = 0; k < in.arguments; ++k) plain += at_message(in, k);
      // With no spans of holes, the primary span already stands for the first such argument, so
      // the count starts at 1.
      for (std::size_t k = 1; k < plain && spans.empty(); ++k) d.also.push_back({place.whole(), {}});
      for (std::size_t k = 0; k < in.arguments; ++k) {
        if (!at_message(in, k)) d.secondary.push_back({argument_span(in, k, place), {}});
      }
      bool star = false;
      for (const Argument& a : p.pieces) {
        if (a.spec.precision.kind != CountKind::star || !source || !a.spec.precision_span) continue;
        star = true;
        SourceSpan at = place.at(*a.spec.precision_span);
        std::string label = "this precision flag adds an extra required argument at position " +
                            std::to_string(a.spec.precision.n) + ", which is why there " +
                            (holes == 1 ? std::string("is 1 argument") : "are " + std::to_string(holes) + " arguments") +
                            " expected";
        // On a hole counted above, the label is that primary span's.
        auto same = [&](const SourceSpan& x) { return x.lo == at.lo && x.hi == at.hi; };
        // `{a:.*}` is such a hole: it takes no implicit place, so its counted span is the
        // precision's own.
        if (same(d.span) && d.label.empty()) {
          d.label = std::move(label);
          continue;
        }
        bool primary = false;
        for (Diagnostic::Primary& p : d.also) {
          if (!same(p.span) || !p.label.empty()) continue;
          p.label = std::move(label);
          primary = true;
          break;
        }
        if (!primary) d.secondary.push_back({at, std::move(label)});
      }
      if (star) d.notes.push_back("note: positional arguments are zero-based");
    } else {
      std::vector<std::size_t> indexes;
      // An index used in several holes is named once, in rising order: `{3} {1} {3}` with no
      // arguments lists 1 and 3.
      for (const Invalid& r : invalid) indexes.push_back(r.index);
      std::sort(indexes.begin(), indexes.end());
      indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
      bool places = false;
      for (const Argument& a : p.pieces) places = places || a.placeholder;
      std::vector<SourceSpan> spans;
      if (source && places) {
        for (const Invalid& r : invalid) {
          if (r.span) spans.push_back(place.at(*r.span));
        }
      }
      if (spans.empty()) {
        d.span = place.whole();
      } else {
        d.span = spans.front();
        for (auto it = spans.begin() + 1; it != spans.end(); ++it) d.also.push_back({*it, {}});
      }
      std::string list;
      for (std::size_t k = 0; k < indexes.size(); ++k) {
        if (k > 0) list += k + 1 == indexes.size() ? " and " : ", ";
        list += std::to_string(indexes[k]);
      }
      d.message = "invalid reference to positional argument" + std::string(indexes.size() == 1 ? "" : "s") + " " +
                  list + " (" + plural_args(in.arguments) + ")";
      d.notes.push_back("note: positional arguments are zero-based");
    }
    // One hole with options is enough for the note, even if another hole is at fault.
    if (options) d.notes.push_back(flags_note);
    v.errors.push_back(std::move(d));
  }
  // This can come on top of an invalid place: `{5}` with one argument is out of range and leaves
  // argument 0 unused.
  if (std::count(used.begin(), used.end(), false) > 0) {
    std::optional<Diagnostic> redundant = redundant_arguments(in, p.pieces, used, place);
    v.errors.push_back(redundant ? std::move(*redundant) : unused_arguments(in, used, place));
  }
  return v;
}

}  // namespace quillet::cli

namespace quillet::cli {

// Runs check_format over each message of the expansion that format_is_plain does not settle, and
// gathers the results. Names captured by a hole are looked up in the format's scope, and those not
// bound there go to out.unbound, apart from a few keywords. fallback supplies the place when a
// span's index lies outside the token list.
MessagesVerdict check_messages(const quillet::Expansion& e, const LexedSource& lx, const LineIndex& lines,
                               const SourceSpan& fallback) {
  MessagesVerdict out;
  const Facts& facts = e.facts;
  for (const Facts::Format& f : facts.formats) {
    if (format_is_plain(f.value, f.count)) continue;
    FormatInput in;
    in.value = f.value;
    in.arguments = f.count;
    Span s = e.located(f.literal.span);
    auto bytes = [&](Span t) {
      return t.index < lx.tokens.size() ? FormatInput::Bytes{lx.tokens[t.index].lo, lx.tokens[t.index].hi}
                                  : FormatInput::Bytes{fallback.lo, fallback.hi};
    };
    FormatInput::Bytes at = bytes(s);
    in.lo = at.lo;
    in.hi = at.hi;
    // This is the file's text at that token, which need not be the message literal; for a cooked
    // string check_format compares the two.
    in.snippet = std::string_view(lx.text).substr(in.lo, in.hi - in.lo);
    if (f.literal.lit == LitForm::input && !f.literal.text.empty() && f.literal.text[0] == 'r') {
      in.raw_hashes = 0;
      // Counts the hashes after `r`: `r##"x"##` gives 2 and `r"x"` gives 0.
      for (std::size_t i = 1; i < f.literal.text.size() && f.literal.text[i] == '#'; ++i) ++in.raw_hashes;
    }
    // The arguments of the formats lie in one list, and this one's are the f.count entries from
    // f.first. The three vectors are filled in step, so index k - f.first means the same argument
    // in each.
    for (std::uint32_t k = f.first; k < f.first + f.count; ++k) {
      in.from_expansion.push_back(facts.arguments[k].derive_context);
      in.argument_names.emplace_back(facts.arguments[k].name.data(), facts.arguments[k].name.size());
      Span a = e.located(facts.arguments[k].span);
      in.argument_spans.push_back(bytes(a));
    }
    FormatVerdict v = check_format(in, lines);
    for (Diagnostic& d : v.errors) out.errors.push_back(std::move(d));
    if (!v.arguments_resolved) {
      // Sized at the first message with arguments that does not parse, so it stays empty when
      // there is none.
      if (out.dropped.size() < facts.arguments.size()) out.dropped.resize(facts.arguments.size());
      for (std::uint32_t k = f.first; k < f.first + f.count && k < out.dropped.size(); ++k) out.dropped[k] = true;
      continue;
    }
    if (v.captures.empty()) continue;
    std::vector<std::string_view> bound;
    for (Str name : facts.scopes[f.scope]) bound.emplace_back(name.data(), name.size());
    for (const FormatVerdict::Capture& c : v.captures) {
      // `self` is the value being formatted, and `Self` a unit struct's;
      // the compiler has its own words for the other uses of `Self`.
      // `super` and `crate` get errors of their own, which the tool does not
      // word; `Self` is a value of a unit or tuple struct.
      if (c.name == "self" || c.name == "super" || c.name == "crate") continue;
      if (c.name == "Self" && !self_is_no_value(facts, {c.name, {}, {}, 0})) continue;
      if (std::find(bound.begin(), bound.end(), c.name) != bound.end()) continue;
      // The last field is the index just past this format's own arguments.
      out.unbound.push_back({c.name, c.span, std::string(similar_name(c.name, bound)), f.first + f.count});
    }
  }
  return out;
}

}  // namespace quillet::cli

namespace quillet::cli {

// Gives a name as it must be written in source of that edition, with `r#` before a keyword:
// `async` stays as it is for 2015 and becomes `r#async` from 2018 on. `self`, `Self`, `super` and
// `crate` are left bare, as Rust does not accept them as raw identifiers.
std::string shown_name(std::string_view name, int edition) {
  static const char* const always[] = {
      "as",     "break",  "const", "continue", "else",     "enum",  "extern",  "false", "fn",    "for",
      "if",     "impl",   "in",    "let",      "loop",     "match", "mod",     "move",  "mut",   "pub",
      "ref",    "return", "static", "struct",  "trait",    "true",  "type",    "unsafe", "use",  "where",
      "while",  "abstract", "become", "box",   "do",       "final", "macro",   "override", "priv", "typeof",
      "unsized", "virtual", "yield"};
  bool reserved = false;
  for (const char* k : always) reserved = reserved || name == k;
  if (edition >= 2018) reserved = reserved || name == "async" || name == "await" || name == "dyn" || name == "try";
  if (edition >= 2024) reserved = reserved || name == "gen";
  return reserved ? "r#" + std::string(name) : std::string(name);
}

}  // namespace quillet::cli
