// What a run of the tool is asked to do, whichever front end read it, and
// the rules both front ends share for reading it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "read/cfg.h"

namespace quillet::cli {

struct Options {
  bool check = false;  // diagnostics only, no code
  bool format = true;  // the code through rustfmt, when it is on PATH
  int edition = 0;     // 0: each crate's own
  bool deny_warnings = false;  // the tool's warnings as errors, failing the run
  std::vector<std::string> cfgs;  // `--cfg`, as rustc takes them, on top of the target's
  std::string target;             // `--target`: the triple rustc is asked about; empty: the host
  CfgSet target_cfg;              // the target's values, as `target_cfg_for` found them
  FeatureChoice features;
  std::vector<std::string> files;  // files and crate directories; none: the current crate
  bool roots = false;  // each file is a target's root, read with the files its modules name
};

// Sets `opt.target_cfg` to what rustc prints for `opt.target`, run as
// cargo runs it (the `RUSTC` variable, else `rustc` on PATH; no shell) with
// `flags`. Without a target, rustc is asked only once a predicate needs a
// value, and the built-in table of the host answers when it cannot; with
// one, a rustc that cannot say is the problem returned.
[[nodiscard]] std::optional<Problem> target_cfg_for(Options& opt, std::vector<std::string> flags = {});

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
