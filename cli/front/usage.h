// Command-line arguments read as cargo's parser (clap) reads them, and its
// usage errors: the message, a tip for a near miss, the usage line and a
// pointer to `--help`, in the words cargo uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::cli {

// An option a front end takes, for its tips and usage lines.
struct OptionName {
  std::string_view name;   // "--color"
  std::string_view value;  // "<WHEN>", or empty for a flag
  std::vector<std::string_view> possible = {};  // the values it takes, when they are few
};

struct UsageError {
  std::string message;
  std::string tip;    // "a similar argument exists: '--color'", or empty
  std::string usage;  // the usage line without `Usage: `, or empty
};

// The whole text, as clap prints it on standard error.
[[nodiscard]] std::string usage_text(const UsageError& e);

// Of `candidates`, the one most like `word` by clap's measure (Jaro
// similarity above 0.7, the last of the best), or nothing.
[[nodiscard]] std::optional<std::string_view> most_similar(std::string_view word,
                                                           const std::vector<std::string_view>& candidates);

// Walks the arguments; records the first usage error and reads no further.
class ArgReader {
 public:
  // `command` names the program in usage lines ("cargo quillet check");
  // `usage` is its usage line.
  ArgReader(const std::vector<std::string>& args, std::string command, std::string usage,
            std::vector<OptionName> options);

  // Moves to the next argument; false at the end or after an error.
  bool next();
  [[nodiscard]] const std::string& arg() const { return args_[i_]; }
  // A file or a subcommand: not an option, or anything after `--`.
  [[nodiscard]] bool operand();
  // `--name`, or `-x` for a short name.
  [[nodiscard]] bool flag(std::string_view name, std::string_view short_name = {}) const;
  // `--name VALUE`, `--name=VALUE`, `-x VALUE` or `-xVALUE`; records an
  // error when the value is missing.
  [[nodiscard]] std::optional<std::string> value(std::string_view name, std::string_view short_name = {});
  // A value that `name` does not take.
  void invalid_value(std::string_view name, std::string_view value);
  // The current argument is none of the options: "unexpected argument".
  void unexpected();
  void fail(UsageError e);
  void set_usage(std::string command, std::string usage);
  void add_option(OptionName o) { options_.push_back(o); }

  [[nodiscard]] const std::optional<UsageError>& error() const { return error_; }

 private:
  [[nodiscard]] const OptionName* find(std::string_view name) const;
  [[nodiscard]] std::string value_name(std::string_view name) const;  // "--color <WHEN>"
  [[nodiscard]] std::string possible_values(std::string_view name) const;

  const std::vector<std::string>& args_;
  std::size_t i_ = 0;
  bool started_ = false;
  bool only_operands_ = false;
  std::string command_;
  std::string usage_;
  std::vector<OptionName> options_;
  std::optional<UsageError> error_;
};

}  // namespace quillet::cli
