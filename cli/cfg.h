// Conditional compilation as rustc decides it: the set of cfg options a
// build has, and the evaluation of a `cfg(…)` predicate against it.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexer/lex.h"

namespace quillet::cli {

struct Manifest;

// The value of a string literal in an attribute (`#[path = "…"]`, a cfg
// value, `include!("…")`): raw, or cooked with the escapes such a value may
// hold (`\\`, `\"`, `\'`, `\n`, `\t`, `\r`); nullopt for any other literal.
[[nodiscard]] std::optional<std::string> attr_string_value(std::string_view lit);

class CfgSet {
 public:
  void set(std::string name) { names_.insert(std::move(name)); }
  void set(std::string name, std::string value) { pairs_.emplace(std::move(name), std::move(value)); }
  // rustc's `--cfg` syntax: `name` or `name="value"`; false when malformed.
  [[nodiscard]] bool add_option(std::string_view option);
  [[nodiscard]] bool has(std::string_view name) const { return names_.count(std::string(name)) != 0; }
  [[nodiscard]] bool has(std::string_view name, std::string_view value) const {
    return pairs_.count({std::string(name), std::string(value)}) != 0;
  }

 private:
  std::set<std::string> names_;
  std::set<std::pair<std::string, std::string>> pairs_;
};

// What a plain `cargo build` on this machine sets: `unix` or `windows`,
// `target_os`, `target_family`, `target_arch`, `target_pointer_width`,
// `target_endian`, `target_env`, `target_vendor`, `target_has_atomic`,
// `debug_assertions` and `panic = "unwind"`.
[[nodiscard]] CfgSet host_cfg();

struct FeatureChoice {
  std::vector<std::string> features;  // as given to --features, split at `,` and spaces
  bool all = false;
  bool no_default = false;
};

// Sets `feature = "…"` for each feature the choice enables in the crate,
// following the [features] table (`default` unless left out; a feature
// enables the features it lists, not `dep:` or `crate/feature` entries).
void add_features(CfgSet& cfg, const Manifest* crate, const FeatureChoice& choice);

// The value of the predicate in the lexed trees `pred` (the inside of
// `cfg(…)`); nullopt when it is malformed, which rustc reports itself.
[[nodiscard]] std::optional<bool> eval_cfg(const LexedSource& lx, TokRange pred, const CfgSet& cfg);

}  // namespace quillet::cli
