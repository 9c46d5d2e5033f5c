// What a run of the tool is asked to do, whichever front end read it, and
// the rules both front ends share for reading it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cfg.h"

namespace quillet::cli {

struct Options {
  bool check = false;  // diagnostics only, no code
  bool format = true;  // the code through rustfmt, when it is on PATH
  int edition = 0;     // 0: each crate's own
  bool deny_warnings = false;  // the tool's warnings as errors, failing the run
  std::vector<std::string> cfgs;  // `--cfg`, as rustc takes them
  FeatureChoice features;
  std::vector<std::string> files;  // files and crate directories; none: the current crate
};

// How diagnostics are written: rustc's layout, its one-line form, or its
// JSON on standard output.
enum class MessageFormat { human, short_form, json };

[[nodiscard]] std::optional<MessageFormat> message_format(std::string_view name);

enum class ColorChoice { automatic, always, never };

[[nodiscard]] std::optional<ColorChoice> color_choice(std::string_view name);

// As rustc and cargo decide: `auto` colours on a terminal that is not `dumb`.
[[nodiscard]] bool use_color(ColorChoice choice);

// `--features a,b c`: the names, split at commas and spaces, as cargo does.
void add_feature_list(std::string_view list, std::vector<std::string>& out);

}  // namespace quillet::cli
