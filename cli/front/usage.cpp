/*
 * Walks an argument vector with one cursor and turns the first mistake into a clap-style error
 * text. A caller loops on `next`, tests the current argument with `operand`, `flag` and `value`,
 * and reports leftovers through `unexpected` or `invalid_value`. Those reports go through `fail`,
 * and a recorded error makes `next` return false. Tips come from comparing the mistyped word with
 * known names or values by Jaro similarity.
 */
#include "front/usage.h"

#include <algorithm>

namespace quillet::cli {
namespace {

// Jaro similarity, as strsim computes it for clap.
double jaro(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;
  std::size_t range = std::max(a.size(), b.size()) / 2;
  // The guard keeps the unsigned subtraction from wrapping when both words have one letter.
  range = range > 0 ? range - 1 : 0;
  std::vector<bool> a_used(a.size()), b_used(b.size());
  double matches = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::size_t lo = i > range ? i - range : 0;
    std::size_t hi = std::min(b.size(), i + range + 1);
    for (std::size_t j = lo; j < hi; ++j) {
      if (a[i] == b[j] && !b_used[j]) {
        a_used[i] = b_used[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0) return 0.0;
  double transpositions = 0;
  for (std::size_t i = 0, j = 0; i < a.size(); ++i) {
    // Both sides have equally many used letters, so `j` finds a partner for each one in `a` and
    // stays in bounds.
    if (!a_used[i]) continue;
    while (!b_used[j]) ++j;
    if (a[i] != b[j]) ++transpositions;
    ++j;
  }
  transpositions /= 2;
  // For "colour" and "color", five letters match in order: (5/6 + 5/5 + 5/5) / 3 is about 0.94.
  return (matches / a.size() + matches / b.size() + (matches - transpositions) / matches) / 3;
}

}  // namespace

std::string usage_text(const UsageError& e) {
  std::string out = "error: " + e.message + "\n\n";
  if (!e.tip.empty()) out += "  tip: " + e.tip + "\n\n";
  if (!e.usage.empty()) out += "Usage: " + e.usage + "\n\n";
  out += "For more information, try '--help'.\n";
  return out;
}

std::optional<std::string_view> most_similar(std::string_view word, const std::vector<std::string_view>& candidates) {
  std::optional<std::string_view> best;
  double best_score = 0.7;
  for (std::string_view c : candidates) {
    double score = jaro(word, c);
    // A score of exactly 0.7 is refused, while `>=` lets a later candidate win a tie.
    if (score > 0.7 && score >= best_score) {
      best = c;
      best_score = score;
    }
  }
  return best;
}

// `args` is kept by reference, so the vector must outlive the reader.
ArgReader::ArgReader(const std::vector<std::string>& args, std::string command, std::string usage,
                     std::vector<OptionName> options)
    : args_(args), command_(std::move(command)), usage_(std::move(usage)), options_(std::move(options)) {}

void ArgReader::set_usage(std::string command, std::string usage) {
  command_ = std::move(command);
  usage_ = std::move(usage);
}

bool ArgReader::next() {
  if (error_) return false;
  // The first call stays on argument 0; later ones step forward.
  if (started_) ++i_;
  started_ = true;
  // Only the first `--` is swallowed; a later one is an operand.
  if (i_ < args_.size() && !only_operands_ && args_[i_] == "--") {
    only_operands_ = true;
    ++i_;
  }
  return i_ < args_.size();
}

bool ArgReader::operand() {
  const std::string& a = arg();
  return only_operands_ || a.empty() || a[0] != '-' || a == "-";
}

bool ArgReader::flag(std::string_view name, std::string_view short_name) const {
  return arg() == name || (!short_name.empty() && arg() == short_name);
}

// Empty means either that the argument is not this option or that its value is missing; `error()`
// tells them apart. A separate value moves the cursor onto it.
std::optional<std::string> ArgReader::value(std::string_view name, std::string_view short_name) {
  const std::string& a = arg();
  bool long_form = a.compare(0, name.size(), name) == 0 && (a.size() == name.size() || a[name.size()] == '=');
  bool short_form = !short_name.empty() && a.compare(0, short_name.size(), short_name) == 0;
  if (!long_form && !short_form) return std::nullopt;
  std::string_view used = long_form ? name : short_name;
  // "--color=auto" drops the name and the `=`, and "--color=" yields an empty string, not nothing.
  if (a.size() > used.size()) return a.substr(used.size() + (long_form ? 1 : 0));
  if (i_ + 1 >= args_.size()) {
    fail({"a value is required for '" + value_name(name) + "' but none was supplied" + possible_values(name), {}, {}});
    return std::nullopt;
  }
  return args_[++i_];
}

void ArgReader::invalid_value(std::string_view name, std::string_view value) {
  UsageError e{"invalid value '" + std::string(value) + "' for '" + value_name(name) + "'" + possible_values(name), {}, {}};
  if (const OptionName* o = find(name)) {
    if (auto similar = most_similar(value, o->possible)) e.tip = "a similar value exists: '" + std::string(*similar) + "'";
  }
  fail(std::move(e));
}

void ArgReader::unexpected() {
  const std::string& a = arg();
  // An option's value is not part of what was unexpected.
  std::string_view shown = a;
  if (a.rfind("--", 0) == 0) shown = shown.substr(0, shown.find('='));
  UsageError e{"unexpected argument '" + std::string(shown) + "' found", {}, usage_};
  // Only a long option gets a tip: a short one is a letter, like any other.
  if (a.rfind("--", 0) == 0) {
    std::string_view word = shown.substr(2);
    std::vector<std::string_view> names;
    // Dashes are dropped on both sides so that they don't raise the score; each option name needs
    // at least two characters.
    for (const OptionName& o : options_) names.push_back(o.name.substr(2));
    if (auto similar = most_similar(word, names)) {
      std::string name = "--" + std::string(*similar);
      e.tip = "a similar argument exists: '" + name + "'";
      // The near miss replaces the general usage line with one for the suggested option.
      e.usage = command_ + " " + value_name(name);
    }
  }
  fail(std::move(e));
}

void ArgReader::fail(UsageError e) {
  // Later errors are dropped.
  if (!error_) error_ = std::move(e);
}

// The pointer goes into `options_`, so `add_option` may invalidate it.
const OptionName* ArgReader::find(std::string_view name) const {
  for (const OptionName& o : options_) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

std::string ArgReader::value_name(std::string_view name) const {
  const OptionName* o = find(name);
  return std::string(name) + (o && !o->value.empty() ? " " + std::string(o->value) : "");
}

std::string ArgReader::possible_values(std::string_view name) const {
  const OptionName* o = find(name);
  if (!o || o->possible.empty()) return {};
  std::string out = "\n  [possible values: ";
  for (std::size_t i = 0; i < o->possible.size(); ++i) out += (i ? ", " : "") + std::string(o->possible[i]);
  return out + "]";
}

}  // namespace quillet::cli
