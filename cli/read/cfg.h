// Conditional compilation as rustc decides it: the set of cfg options a
// build has, and the evaluation of a `cfg(…)` predicate against it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexer/lex.h"
#include "problem.h"

namespace quillet::cli {

struct Manifest;

// The value of a string literal in an attribute (`#[path = "…"]`, a cfg
// value, `include!("…")`): raw, or cooked with the escapes such a value may
// hold (`\\`, `\"`, `\'`, `\n`, `\t`, `\r`); nullopt for any other literal.
[[nodiscard]] std::optional<std::string> attr_string_value(std::string_view lit);

class CfgSet {
 public:
  void set(std::string name) { names_.insert(std::move(name)); }
  void set(std::string name, std::string value) { pairs_[std::move(name)].insert(std::move(value)); }
  // rustc's `--cfg` syntax: `name` or `name="value"`; false when malformed.
  [[nodiscard]] bool add_option(std::string_view option);
  // What `rustc --print cfg` prints: one option a line, in that syntax.
  [[nodiscard]] bool add_printed(std::string_view lines);
  [[nodiscard]] bool has(std::string_view name) const;
  [[nodiscard]] bool has(std::string_view name, std::string_view value) const;
  // The values under this set, taken from `fill` the first time a predicate
  // needs one, and shared by every copy: asking rustc costs more than
  // reading a file that never says cfg.
  void set_base(std::function<CfgSet()> fill);

 private:
  struct Base {
    std::once_flag once;
    std::function<CfgSet()> fill;
    std::unique_ptr<CfgSet> values;
  };
  [[nodiscard]] const CfgSet* base() const;

  std::set<std::string, std::less<>> names_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> pairs_;
  std::shared_ptr<Base> base_;
};

// What rustc prints for the host this tool was built for (one of the
// common targets), without asking it: `unix` or `windows`, `target_os`,
// `target_family`, `target_arch`, `target_feature`, `target_abi`,
// `target_pointer_width`, `target_endian`, `target_env`, `target_vendor`,
// `target_has_atomic`, `debug_assertions` and `panic = "unwind"`.
[[nodiscard]] CfgSet host_cfg();

// How to ask a rustc for a target's cfg, as cargo asks: the program (the
// `RUSTC` variable, else `rustc` on PATH), the target (empty: the host) and
// the flags cargo would pass (RUSTFLAGS), which may set cfgs and features.
struct RustcQuery {
  std::string rustc;
  std::string target;
  std::vector<std::string> flags;
};

// The program cargo would run: `RUSTC`, else `rustc`.
[[nodiscard]] std::string rustc_program();

// What `rustc --print cfg` prints for the query; a problem when rustc could
// not be run or refused (its own error has gone to standard error then),
// quietly with `quiet`.
[[nodiscard]] Fallible<CfgSet> rustc_cfg(const RustcQuery& query, bool quiet = false);

// The same asked now and answered the first time a predicate needs a value
// (rustc's start-up overlaps the reading of files), or by the built-in table
// of the host when rustc cannot say.
[[nodiscard]] CfgSet rustc_cfg_later(const RustcQuery& query);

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
