/*
 * Writes results to the standard streams in one of three forms. Diagnostics are rendered to a
 * string first and then written: the two text sinks use standard error, while JsonSink wraps an
 * uncoloured rendering in JSON and hands it to its virtual line method, which by default prints to
 * standard output.
 */
#include "report/sink.h"

#include <cstdio>

#include "report/json.h"

namespace quillet::cli {
namespace {

void write(std::string_view text, std::FILE* to) { std::fwrite(text.data(), 1, text.size(), to); }

}  // namespace

void Sink::code(std::string_view text) {
  write(text, stdout);
  // Standard output may be buffered; flushing puts the code out before a diagnostic that follows
  // on standard error.
  std::fflush(stdout);
}

void Sink::note(std::string_view line) {
  write(line, stderr);
  std::fputc('\n', stderr);
}

void HumanSink::diagnostic(const Report& r) { write(render(r.diagnostic, r.file, r.lines, color_), stderr); }

void HumanSink::problem(std::string_view message) {
  std::string text = "error: " + std::string(message) + "\n\n";
  write(text, stderr);
}

void HumanSink::summary(std::string_view message) {
  std::string m(message);
  write(color_ ? "\x1b[1m\x1b[93mwarning\x1b[0m\x1b[1m: " + m + "\x1b[0m\n\n" : "warning: " + m + "\n\n", stderr);
}

void ShortSink::diagnostic(const Report& r) { write(render_short(r.diagnostic, r.file, color_), stderr); }

void ShortSink::problem(std::string_view message) { write("error: " + std::string(message) + "\n", stderr); }

void ShortSink::summary(std::string_view message) {
  std::string m(message);
  write(color_ ? "\x1b[1m\x1b[93mwarning\x1b[0m\x1b[1m: " + m + "\x1b[0m\n" : "warning: " + m + "\n", stderr);
}

// JSON carries the plain rendering, as rustc's does by default.
void JsonSink::diagnostic(const Report& r) {
  std::string rendered = render(r.diagnostic, r.file, r.lines, false);
  std::string json = to_json(r.diagnostic, r.file, r.lines.text(), r.original, rendered);
  // to_json ends its text with a newline, but line takes it without one and adds its own; keeping
  // both would leave an empty line between objects.
  if (!json.empty() && json.back() == '\n') json.pop_back();
  line(json, r.file);
}

void JsonSink::problem(std::string_view message) {
  std::string json = to_json(message, "error: " + std::string(message) + "\n\n");
  if (!json.empty() && json.back() == '\n') json.pop_back();
  line(json, {});
}

void JsonSink::summary(std::string_view message) {
  std::string json = to_json(message, "warning: " + std::string(message) + "\n\n", "warning");
  if (!json.empty() && json.back() == '\n') json.pop_back();
  line(json, {});
}

// The file name goes unused here; it is passed for the sake of overrides, and is empty for
// problems and summaries.
void JsonSink::line(std::string_view json, std::string_view) {
  write(json, stdout);
  std::fputc('\n', stdout);
}

std::unique_ptr<Sink> choose_sink(MessageFormat format, bool color, std::unique_ptr<Sink> json) {
  switch (format) {
    // Only this case hands `json` on to the caller; in the others it is destroyed along with the
    // parameter.
    case MessageFormat::json: return json;
    case MessageFormat::short_form: return std::make_unique<ShortSink>(color);
    case MessageFormat::human: break;
  }
  return std::make_unique<HumanSink>(color);
}

}  // namespace quillet::cli
