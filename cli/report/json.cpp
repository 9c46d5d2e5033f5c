/*
 * Turns a diagnostic into one line of JSON by appending pieces to a single string, so each helper
 * writes its own commas, braces and nulls. The longer to_json writes the message and code, then
 * the spans, then children made from the notes and the suggestion, and last the rendered text.
 * Lines and columns come from the span as they are, while byte offsets are converted to those of
 * the file as read.
 */
#include "report/json.h"

#include "find/json_value.h"

namespace quillet::cli {
namespace {

void quote(std::string& out, std::string_view s) { out += json_string(s); }

// An empty string stands for an absent label or replacement and becomes null.
void quote_or_null(std::string& out, std::string_view s) {
  if (s.empty()) {
    out += "null";
  } else {
    quote(out, s);
  }
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so a two-byte character adds
// 1, not 2.
std::size_t chars(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The lines of the span, each with the columns it highlights.
void span_text(std::string& out, std::string_view text, const SourceSpan& sp) {
  out += '[';
  std::size_t start = 0;
  for (std::uint32_t n = 1; n < sp.line && start <= text.size(); ++n) {
    // With no further newline, start becomes size + 1, not size: start == size still means an
    // empty last line after a closing newline, and only the larger value stops both loops.
    std::size_t nl = text.find('\n', start);
    start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
  }
  for (std::uint32_t n = sp.line; n <= sp.end_line && start <= text.size(); ++n) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (n > sp.line) out += ',';
    out += "{\"text\":";
    quote(out, line);
    std::size_t hs = n == sp.line ? sp.col : 1;
    std::size_t he = n == sp.end_line ? sp.end_col : chars(line) + 1;
    out += ",\"highlight_start\":" + std::to_string(hs) + ",\"highlight_end\":" + std::to_string(he) + "}";
    start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
  }
  out += ']';
}

// The offset in the file as read of offset `pos` of the normalised text.
std::size_t original_offset(std::string_view original, std::uint32_t pos) {
  // Normalising dropped the byte order mark and made each CRLF one byte, so both are stepped over
  // here. For a mark followed by a, CR, LF, b, the b at offset 2 comes out at 3 + 3 = 6.
  std::size_t i = original.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  for (std::uint32_t n = 0; n < pos && i < original.size(); ++n) {
    if (original[i] == '\r' && i + 1 < original.size() && original[i + 1] == '\n') ++i;
    ++i;
  }
  return i;
}

void span(std::string& out, std::string_view file, std::string_view text, std::string_view original,
          const SourceSpan& sp, std::string_view label, std::string_view replacement, bool primary = true,
          const Expansion* expansion = nullptr, bool placeholders = false) {
  out += "{\"file_name\":";
  quote(out, file);
  out += ",\"byte_start\":" + std::to_string(original_offset(original, sp.lo)) +
         ",\"byte_end\":" + std::to_string(original_offset(original, sp.hi));
  out += ",\"line_start\":" + std::to_string(sp.line) + ",\"line_end\":" + std::to_string(sp.end_line);
  out += ",\"column_start\":" + std::to_string(sp.col) + ",\"column_end\":" + std::to_string(sp.end_col);
  out += primary ? ",\"is_primary\":true,\"text\":" : ",\"is_primary\":false,\"text\":";
  span_text(out, text, sp);
  out += ",\"label\":";
  quote_or_null(out, label);
  out += ",\"suggested_replacement\":";
  quote_or_null(out, replacement);
  out += ",\"suggestion_applicability\":";
  out += replacement.empty() ? "null" : placeholders ? "\"HasPlaceholders\"" : "\"MaybeIncorrect\"";
  out += ",\"expansion\":";
  if (expansion == nullptr) {
    out += "null}";
    return;
  }
  out += "{\"span\":";
  // The call site is passed no expansion of its own, so the recursion ends after one level.
  span(out, file, text, original, expansion->call, {}, {}, false);
  out += ",\"macro_decl_name\":";
  quote(out, expansion->name);
  out += ",\"def_site_span\":";
  if (const DefSite* def = expansion->def) {
    // The definition brings its own file name, text and original, because its offsets and lines
    // count in those and not in the caller's.
    span(out, def->file, def->text, def->original, def->span, {}, {}, false);
  } else {
    out += "null";
  }
  out += "}}";
}

// `spans` is finished JSON and goes in unescaped, while level and message are quoted.
void child(std::string& out, std::string_view level, std::string_view message, std::string_view spans) {
  out += "{\"message\":";
  quote(out, message);
  out += ",\"code\":null,\"level\":";
  quote(out, level);
  out += ",\"spans\":[";
  out += spans;
  out += "],\"children\":[],\"rendered\":null}";
}

}  // namespace

std::string to_json(const Diagnostic& d, std::string_view file, std::string_view text, std::string_view original,
                    std::string_view rendered) {
  std::string out = "{\"$message_type\":\"diagnostic\",\"message\":";
  quote(out, d.message);
  out += ",\"code\":";
  if (d.code.empty()) {
    out += "null";
  } else {
    // rustc adds the code's long explanation, which the tool does not carry.
    out += "{\"code\":";
    quote(out, d.code);
    out += ",\"explanation\":null}";
  }
  out += ",\"level\":";
  quote(out, d.level);
  out += ",\"spans\":[";
  // As rustc lists them: the labelled spans in the order they were given
  // (the primary's label first), then a primary span without a label. A
  // secondary drawn from the macro backtrace has no span of its own.
  bool any = false;
  auto next = [&] {
    if (any) out += ',';
    any = true;
  };
  const Expansion* expansion = d.expansion ? &*d.expansion : nullptr;
  if (!d.label.empty()) {
    next();
    span(out, file, text, original, d.span, d.label, {}, true, expansion);
  }
  for (const Diagnostic::Secondary& s : d.secondary) {
    if (s.backtrace) continue;
    next();
    span(out, file, text, original, s.span, s.label, {}, false);
  }
  // The complement of the test above, so d.span is listed exactly once here; its empty label is
  // written as null.
  if (d.label.empty()) {
    next();
    span(out, file, text, original, d.span, d.label, {}, true, expansion);
  }
  for (const Diagnostic::Primary& a : d.also) {
    next();
    span(out, file, text, original, a.span, a.label, {}, true, expansion);
  }
  out += "],\"children\":[";
  bool first = true;
  std::vector<std::string> children = d.notes;
  children.insert(children.end(), d.tool_only.begin(), d.tool_only.end());
  for (const std::string& n : children) {
    // The level is what precedes the first colon and space, so "note: expected: u8" gives level
    // "note" and message "expected: u8". A note without that separator is left out.
    std::size_t colon = n.find(": ");
    if (colon == std::string::npos) continue;
    std::string_view level = std::string_view(n).substr(0, colon);
    std::string_view message = std::string_view(n).substr(colon + 2);
    // Said by the renderer from the macro backtrace, not a child of its own.
    if (message.rfind("this error originates in", 0) == 0) continue;
    if (!first) out += ',';
    first = false;
    child(out, level, message, {});
  }
  // The suggestion comes last, so `first` needs no update. It reuses the primary span, with the
  // replacement and no expansion.
  if (!d.suggestion.empty()) {
    if (!first) out += ',';
    std::string s;
    span(s, file, text, original, d.span, {}, d.replacement, true, nullptr, d.placeholders);
    child(out, "help", d.suggestion, s);
  }
  out += "],\"rendered\":";
  quote(out, rendered);
  out += "}\n";
  return out;
}

std::string to_json(std::string_view message, std::string_view rendered, std::string_view level) {
  std::string out = "{\"$message_type\":\"diagnostic\",\"message\":";
  quote(out, message);
  out += ",\"code\":null,\"level\":";
  quote(out, level);
  out += ",\"spans\":[],\"children\":[],\"rendered\":";
  quote(out, rendered);
  out += "}\n";
  return out;
}

}  // namespace quillet::cli
