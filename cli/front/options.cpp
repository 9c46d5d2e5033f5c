/*
 * Turns the text of command-line options into the values a run works with, and fills in the
 * target's cfg set, at once for a named target or on demand for the host.
 */
#include "front/options.h"

#if defined(_WIN32)
#include "win32.h"
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>

namespace quillet::cli {

std::optional<Problem> target_cfg_for(Options& opt, std::vector<std::string> flags) {
  RustcQuery query{rustc_program(), opt.target, std::move(flags)};
  if (opt.target.empty()) {
    opt.target_cfg = rustc_cfg_later(query);
    return std::nullopt;
  }
  Fallible<CfgSet> asked = rustc_cfg(query);
  // On failure `opt.target_cfg` keeps what it held.
  if (!asked) return asked.problem();
  opt.target_cfg = std::move(*asked);
  return std::nullopt;
}

std::optional<MessageFormat> message_format(std::string_view name) {
  if (name == "human") return MessageFormat::human;
  if (name == "short") return MessageFormat::short_form;
  if (name == "json") return MessageFormat::json;
  return std::nullopt;
}

std::optional<ColorChoice> color_choice(std::string_view name) {
  if (name == "auto") return ColorChoice::automatic;
  if (name == "always") return ColorChoice::always;
  if (name == "never") return ColorChoice::never;
  return std::nullopt;
}

bool use_color(ColorChoice choice) {
  // An explicit choice wins before the terminal or `TERM` is looked at.
  if (choice != ColorChoice::automatic) return choice == ColorChoice::always;
  const char* term = std::getenv("TERM");
#if defined(_WIN32)
  bool terminal = win32::stderr_is_terminal();
#else
  bool terminal = isatty(STDERR_FILENO);
#endif
  // An unset `TERM` does not rule out colour; the null test keeps `strcmp` off a null pointer.
  return terminal && !(term && std::strcmp(term, "dumb") == 0);
}

void add_feature_list(std::string_view list, std::vector<std::string>& out) {
  std::size_t start = 0;
  // Runs one step past the end, so that the last name is added too.
  for (std::size_t i = 0; i <= list.size(); ++i) {
    if (i < list.size() && list[i] != ',' && list[i] != ' ') continue;
    // `a,,b` gives `a` and `b`: at the second comma `start` and `i` are both 2, so nothing is
    // added.
    if (i > start) out.emplace_back(list.substr(start, i - start));
    start = i + 1;
  }
}

}  // namespace quillet::cli
