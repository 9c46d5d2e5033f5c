// Where a run's results go: the code of each file and the diagnostics, in
// rustc's layout on standard error or as its JSON on standard output. The
// pipeline says what it found; a sink decides how that is written.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "report/diagnostic.h"
#include "front/options.h"

namespace quillet::cli {

// A diagnostic with what its forms need of the file it points into.
struct Report {
  const Diagnostic& diagnostic;
  std::string_view file;     // the name diagnostics show
  const SourceLines& lines;  // the lexer's normalised text, indexed
  std::string_view original;  // the file as read, whose byte offsets JSON gives
};

class Sink {
 public:
  virtual ~Sink() = default;
  // Whether the run should make and print code at all.
  [[nodiscard]] virtual bool wants_code() const { return true; }
  virtual void diagnostic(const Report& r) = 0;
  // A problem with no place in a file: a file that cannot be read.
  virtual void problem(std::string_view message) = 0;
  // The generated code of one file.
  virtual void code(std::string_view text);
  // A remark of the tool's own, not a diagnostic; changes no status.
  virtual void note(std::string_view line);
  // The closing count, as rustc ends: `warning: 2 warnings emitted`.
  virtual void summary(std::string_view message) = 0;

  // The warnings reported so far (counted by the pipeline).
  std::size_t warnings = 0;
};

// rustc's layout on standard error, the code on standard output. The two
// text sinks share their shape on purpose: each is one form of rustc's,
// and a common base would hold nothing but the colour flag.
class HumanSink : public Sink {
 public:
  explicit HumanSink(bool color) : color_(color) {}
  void diagnostic(const Report& r) override;
  void problem(std::string_view message) override;
  void summary(std::string_view message) override;

 private:
  bool color_;
};

// rustc's one-line form (`--error-format=short`) on standard error.
class ShortSink : public Sink {
 public:
  explicit ShortSink(bool color) : color_(color) {}
  void diagnostic(const Report& r) override;
  void problem(std::string_view message) override;
  void summary(std::string_view message) override;

 private:
  bool color_;
};

// rustc's JSON diagnostics, one a line on standard output, and no code.
class JsonSink : public Sink {
 public:
  [[nodiscard]] bool wants_code() const override { return false; }
  void diagnostic(const Report& r) override;
  void problem(std::string_view message) override;
  void summary(std::string_view message) override;

 protected:
  // One diagnostic's line, without its newline; `file` is the file its
  // primary span is in, or empty.
  virtual void line(std::string_view json, std::string_view file);
};

// The sink of a `--message-format`: `json` for JSON (the tool's own form or
// cargo's), else rustc's layout, human or short.
[[nodiscard]] std::unique_ptr<Sink> choose_sink(MessageFormat format, bool color, std::unique_ptr<Sink> json);

}  // namespace quillet::cli
