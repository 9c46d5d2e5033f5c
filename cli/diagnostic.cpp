#include "diagnostic.h"

#include <algorithm>
#include <cstdint>

namespace quillet::cli {
namespace {

struct Line {
  std::string_view text;
  std::uint32_t start = 0;  // byte offset of its first character
};

// Line `n` (1-based) of `text`, without its line end.
Line line_at(std::string_view text, std::uint32_t n) {
  std::size_t start = 0;
  for (std::uint32_t i = 1; i < n; ++i) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return {{}, static_cast<std::uint32_t>(text.size())};
    start = nl + 1;
  }
  std::size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  return {text.substr(start, end - start), static_cast<std::uint32_t>(start)};
}

char32_t decode(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
  if (i + len > s.size()) len = 1;
  char32_t c = len == 1 ? b0 : b0 & (0x3F >> (len - 1));
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return c;
}

std::size_t char_width(char32_t c) {
  if (c == '\t') return 4;
  if ((c >= 0x300 && c <= 0x36F) || c == 0x200B || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F)) return 0;
  bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0xA4CF) ||
              (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
              (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
              (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

std::string expand_tabs(std::string_view line) {
  std::string out;
  for (char c : line) {
    if (c == '\t') {
      out += "    ";
    } else {
      out += c;
    }
  }
  return out;
}

void rtrim(std::string& s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
}

bool is_blank_like(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return true;
  std::size_t e = s.find_last_not_of(" \t");
  std::string_view t = s.substr(b, e - b + 1);
  if (t.substr(0, 2) == "//" && t.substr(0, 3) != "///" && t.substr(0, 3) != "//!") return true;
  return t == "{" || t == "}" || t == "(" || t == ")" || t == "[" || t == "]";
}

// The compiler's colours: the gutter in bold bright blue, the marks and the
// level in the level's colour, the message in bold.
constexpr const char* gutter_style = "\x1b[1m\x1b[94m";
constexpr const char* bold_style = "\x1b[1m";
constexpr const char* reset = "\x1b[0m";

const char* level_style(std::string_view level) {
  if (level == "warning") return "\x1b[1m\x1b[93m";
  if (level == "note") return "\x1b[1m\x1b[92m";
  if (level == "help") return "\x1b[1m\x1b[96m";
  return "\x1b[1m\x1b[91m";
}

// `s` in `style`; leading spaces are left unstyled unless `whole`, as the
// compiler does for the caret row and the line number respectively.
std::string paint(std::string_view s, const char* style, bool whole = false) {
  if (!style) return std::string(s);
  std::size_t b = whole ? 0 : s.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::string(s);
  return std::string(s.substr(0, b)) + style + std::string(s.substr(b)) + reset;
}

class Renderer {
 public:
  // `mark_style` null means plain text.
  Renderer(std::string_view text, std::size_t width, const char* mark_style)
      : text_(text), w_(width), mark_(mark_style), gutter_(mark_style ? gutter_style : nullptr) {}

  void source(std::uint32_t n, char bar, bool margin) {
    std::string num = std::to_string(n);
    std::string s = paint(std::string(w_ - num.size(), ' ') + num, gutter_, true) + " " + paint("|", gutter_);
    if (margin) s += " " + paint(std::string(1, bar), mark_);
    s += " " + expand_tabs(line_at(text_, n).text);
    emit(std::move(s));
  }

  // A row under the source: `lead` sits in the bar column (multi-line
  // snippets only), `fill` runs up to the marks at display column `col`.
  void marks(bool margin, char lead, char fill, std::size_t col, std::size_t count, std::string_view label = {}) {
    std::string s = std::string(w_ + 1, ' ') + paint("|", gutter_);
    std::string frame;
    if (margin) {
      frame = std::string(1, lead) + std::string(col + 1, fill);
    } else {
      frame = std::string(col, ' ');
    }
    frame += std::string(count == 0 ? 1 : count, '^');
    s += " " + paint(frame, mark_, margin);
    if (!label.empty()) s += " " + paint(label, mark_);
    emit(std::move(s));
  }

  void ellipsis() { emit(paint("...", gutter_) + std::string(w_, ' ') + paint("|", mark_)); }

  std::string gutter(std::string_view s) const { return paint(s, gutter_); }

  std::string out;

 private:
  void emit(std::string s) {
    rtrim(s);
    out += s;
    out += '\n';
  }
  std::string_view text_;
  std::size_t w_;
  const char* mark_;
  const char* gutter_;
};

// Display column of byte `pos` on its line.
std::size_t column_of(std::string_view text, std::uint32_t pos, std::uint32_t line) {
  Line l = line_at(text, line);
  std::uint32_t rel = pos >= l.start ? pos - l.start : 0;
  return display_width(l.text.substr(0, rel < l.text.size() ? rel : l.text.size()));
}

void single_line(Renderer& r, std::string_view text, const SourceSpan& sp, std::string_view label) {
  r.source(sp.line, ' ', false);
  std::size_t col = column_of(text, sp.lo, sp.line);
  Line l = line_at(text, sp.line);
  std::uint32_t rel_hi = sp.hi > l.start ? sp.hi - l.start : 0;
  std::uint32_t rel_lo = sp.lo > l.start ? sp.lo - l.start : 0;
  if (rel_hi > l.text.size()) rel_hi = static_cast<std::uint32_t>(l.text.size());
  std::size_t count = rel_hi > rel_lo ? display_width(l.text.substr(rel_lo, rel_hi - rel_lo)) : 1;
  r.marks(false, ' ', ' ', col, count, label);
}

// The lines the compiler shows of a span over several lines: the first, up
// to four more that say something, the one before the last, and the last.
std::vector<std::uint32_t> shown_lines(std::string_view text, std::uint32_t first, std::uint32_t last) {
  std::vector<std::uint32_t> lines{first};
  std::uint32_t middle = first + 4 < last ? first + 4 : last;
  std::uint32_t until = first;
  for (std::uint32_t n = middle; n-- > first;) {
    if (!is_blank_like(line_at(text, n).text)) {
      until = n + 1;
      break;
    }
  }
  for (std::uint32_t n = first + 1; n < until; ++n) lines.push_back(n);
  std::uint32_t before_last = last - 1;
  if (middle < before_last && !is_blank_like(line_at(text, before_last).text)) lines.push_back(before_last);
  lines.push_back(last);
  return lines;
}

void multi_line(Renderer& r, std::string_view text, const SourceSpan& sp, std::uint32_t last,
                std::string_view label) {
  Line first = line_at(text, sp.line);
  std::uint32_t rel = sp.lo - first.start;
  bool from_indent = first.text.substr(0, rel).find_first_not_of(" \t") == std::string_view::npos;
  std::vector<std::uint32_t> lines = shown_lines(text, sp.line, last);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::uint32_t n = lines[i];
    if (i == 0) {
      r.source(n, from_indent ? '/' : ' ', true);
      if (!from_indent) r.marks(true, ' ', '_', column_of(text, sp.lo, n), 1);
    } else {
      r.source(n, '|', true);
    }
    if (i + 1 < lines.size()) {
      std::uint32_t next = lines[i + 1];
      if (next - n > 2) r.ellipsis();
      if (next - n == 2) r.source(n + 1, '|', true);
    }
  }
  // The caret sits under the span's last character.
  std::uint32_t end_char = sp.hi > sp.lo ? sp.hi - 1 : sp.lo;
  r.marks(true, '|', '_', column_of(text, end_char, last), 1, label);
}

// `help: …` and the lines of the span, then the first of them with the span
// replaced: the compiler's layout of a suggestion it shows as a diff.
// A line of a diff: `sign` and `changed` in `style`, one run when nothing
// stands between them, as the compiler merges them.
std::string diff_line(std::string_view sign, std::string_view before, std::string_view changed,
                      std::string_view after, const char* style) {
  std::string out = before.empty() ? paint(std::string(sign) + std::string(changed), style, true)
                                   : paint(sign, style, true) + std::string(before) +
                                         (changed.empty() ? std::string() : paint(changed, style, true));
  return out + std::string(after);
}

std::string suggestion_diff(const Diagnostic& d, std::string_view text, std::uint32_t last, std::size_t w, bool color) {
  // The removed text in red, the inserted in green, as the compiler shows a diff.
  const char* removed = color ? "\x1b[91m" : nullptr;
  const char* added = color ? "\x1b[92m" : nullptr;
  const char* gutter = color ? gutter_style : nullptr;
  std::string bar = std::string(w + 1, ' ') + paint("|", gutter) + "\n";
  std::string out = bar + paint("help", color ? level_style("help") : nullptr) + ": " + d.suggestion + "\n" + bar;
  auto number = [&](std::uint32_t n) {
    std::string num = std::to_string(n);
    return paint(std::string(w - num.size(), ' ') + num, gutter, true);
  };
  for (std::uint32_t n = d.span.line; n <= last; ++n) {
    Line l = line_at(text, n);
    std::size_t lo = d.span.lo > l.start ? std::min<std::size_t>(d.span.lo - l.start, l.text.size()) : 0;
    std::size_t hi = d.span.hi > l.start ? std::min<std::size_t>(d.span.hi - l.start, l.text.size()) : 0;
    std::string_view line = l.text;
    if (hi < lo) hi = lo;
    out += number(n) + " " + diff_line("- ", line.substr(0, lo), line.substr(lo, hi - lo), line.substr(hi), removed) + "\n";
  }
  Line first = line_at(text, d.span.line);
  Line end = line_at(text, last);
  std::uint32_t hi = d.span.hi - end.start;
  std::string after(hi < end.text.size() ? end.text.substr(hi) : std::string_view{});
  out += number(d.span.line) + " " +
         diff_line("+ ", first.text.substr(0, d.span.lo - first.start), d.replacement, after, added) + "\n";
  return out + bar;
}

}  // namespace

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) width += char_width(decode(text, i));
  return width;
}

std::string render(const Diagnostic& d, std::string_view file, std::string_view text, bool color) {
  const SourceSpan& sp = d.span;
  // The line of the span's last character (a span may end just past a line end).
  std::uint32_t last = sp.end_line;
  if (sp.hi > sp.lo && sp.end_col == 1 && last > sp.line) --last;
  std::size_t w = std::to_string(last).size();
  const char* level = color ? level_style(d.level) : nullptr;
  Renderer r(text, w, level);
  std::string head = paint(d.level + (d.code.empty() ? "" : "[" + d.code + "]"), level) +
                     paint(": " + d.message, color ? bold_style : nullptr) + "\n";
  head += std::string(w, ' ') + r.gutter("--> ") + std::string(file) + ":" + std::to_string(sp.line) + ":" +
          std::to_string(sp.col) + "\n";
  head += std::string(w + 1, ' ') + r.gutter("|") + "\n";
  if (last == sp.line) {
    single_line(r, text, sp, d.label);
  } else {
    multi_line(r, text, sp, last, d.label);
  }
  std::string out = head + r.out;
  if (!d.suggestion.empty()) out += suggestion_diff(d, text, last, w, color);
  if (!d.notes.empty()) {
    out += std::string(w + 1, ' ') + r.gutter("|") + "\n";
    for (const std::string& n : d.notes) {
      // "help: …" shows its kind in bold.
      std::size_t colon = n.find(':');
      std::string note = colon == std::string::npos ? n : paint(n.substr(0, colon), color ? bold_style : nullptr) + n.substr(colon);
      out += std::string(w + 1, ' ') + r.gutter("= ") + note + "\n";
    }
  }
  out += "\n";
  return out;
}

}  // namespace quillet::cli
