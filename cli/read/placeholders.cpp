#include "read/placeholders.h"

#include "base/chars.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <unordered_set>

namespace quillet::cli {

std::string_view similar_among_sorted(std::string_view name, const std::vector<std::string_view>& candidates);

namespace {

std::u32string characters(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    chars::Decoded d = chars::decode(s.data(), s.size(), i);
    if (d.len == 0) d = {static_cast<unsigned char>(s[i]), 1};
    out.push_back(d.ch);
    i += d.len;
  }
  return out;
}

// Optimal string alignment distance over characters, or none above `limit`.
std::optional<std::size_t> edit_distance(std::string_view a8, std::string_view b8, std::size_t limit) {
  std::u32string a = characters(a8), b = characters(b8);
  if (a.size() < b.size()) std::swap(a, b);
  if (a.size() - b.size() > limit) return std::nullopt;
  std::vector<std::size_t> prev2(b.size() + 1), prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) cur[j] = std::min(cur[j], prev2[j - 2] + 1);
    }
    std::swap(prev2, prev);
    std::swap(prev, cur);
  }
  if (prev[b.size()] > limit) return std::nullopt;
  return prev[b.size()];
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::vector<std::string_view> sorted_words(std::string_view s) {
  std::vector<std::string_view> words;
  for (std::size_t b = 0;;) {
    std::size_t e = s.find('_', b);
    words.push_back(s.substr(b, e == std::string_view::npos ? e : e - b));
    if (e == std::string_view::npos) break;
    b = e + 1;
  }
  std::sort(words.begin(), words.end());
  return words;
}

}  // namespace

std::string_view similar_name(std::string_view name, std::vector<std::string_view> candidates) {
  std::sort(candidates.begin(), candidates.end());
  return similar_among_sorted(name, candidates);
}

std::string_view similar_among_sorted(std::string_view name, const std::vector<std::string_view>& candidates) {
  std::string key = upper(name);
  for (std::string_view c : candidates) {
    if (upper(c) == key) return c;
  }
  std::size_t chars = 0, letters = 0;
  for (char c : name) {
    bool start = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    chars += start;
    letters += start && c != '_';
  }
  // Observed of rustc: no near match for a name of one character, nor of
  // two when one is `_` (`_1`, `a_`).
  if (chars <= 2 && letters <= 1) return {};
  std::size_t limit = std::max<std::size_t>(chars, 3) / 3;
  std::string_view best;
  for (std::string_view c : candidates) {
    std::optional<std::size_t> d = edit_distance(name, c, limit);
    if (!d) continue;
    if (*d == 0) return c;
    best = c;
    limit = *d - 1;
  }
  if (!best.empty()) return best;
  std::vector<std::string_view> words = sorted_words(name);
  for (std::string_view c : candidates) {
    if (sorted_words(c) == words) best = c;
  }
  return best;
}

bool self_is_no_value(const Facts& facts, const UnboundArgument& a) {
  if (a.name != "Self" || !facts.parsed) return false;
  const DeriveInput& in = facts.input;
  return in.data == DeriveInput::Data::enum_ ||
         (in.data == DeriveInput::Data::struct_ && in.fields.shape == Fields::Shape::named);
}

std::vector<UnboundArgument> unbound_arguments(const Facts& facts) {
  std::vector<UnboundArgument> out;
  std::vector<std::string_view> bound;
  std::uint32_t sorted_scope = npos;
  for (std::uint32_t k = 0; k < facts.arguments.size(); ++k) {
    const Facts::Argument& a = facts.arguments[k];
    // `self` is left to the compiler's own error.
    if (a.bound || a.name == "self") continue;
    // A unit struct's `Self` is its value, a tuple struct's its constructor.
    if (a.name == "Self" && facts.parsed && facts.input.data == DeriveInput::Data::struct_ &&
        facts.input.fields.shape != Fields::Shape::named)
      continue;
    if (a.scope != sorted_scope) {
      // In the order the compiler weighs its candidates.
      bound.assign(facts.scopes[a.scope].begin(), facts.scopes[a.scope].end());
      std::sort(bound.begin(), bound.end());
      sorted_scope = a.scope;
    }
    // A near name costs a pass over the bindings: enough for any real
    // message, and no hang on a generated one.
    bool suggest = out.size() < 1000;
    out.push_back({a.name, a.span, suggest ? similar_among_sorted(a.name, bound) : std::string_view{}, k});
  }
  return out;
}

ValueNames::ValueNames(const LexedSource& lx) {
  const auto& ts = lx.tokens;
  auto n = static_cast<std::uint32_t>(ts.size());
  auto ident = [&](std::uint32_t i) { return i < n && ts[i].is_ident(); };
  bool in_use = false;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!ts[i].is_ident()) {
      if (in_use && ts[i].is_punct(';')) in_use = false;
      if (in_use && ts[i].is_punct('*')) glob_ = true;
      continue;
    }
    std::string_view s = lx.token_text(i);
    if (s == "use") {
      in_use = true;
    } else if (in_use) {
      // Every name of a use tree may be a value; over-counting only makes
      // the tool quieter.
      names_.emplace(s);
    } else if ((s == "const" || s == "static" || s == "fn" || s == "struct") && ident(i + 1)) {
      std::uint32_t k = i + 1;
      if (lx.is_ident(k, "mut") && ident(k + 1)) ++k;
      names_.emplace(lx.token_text(k));
    }
  }
}

bool ValueNames::surely_unknown(std::string_view name) const {
  if (names_.count(std::string(name))) return false;
  // A glob import may bring a constant, a static or a variant; a lowercase
  // name from it would be a function, which the compiler refuses otherwise.
  bool upper = !name.empty() && name[0] >= 'A' && name[0] <= 'Z';
  if (upper && glob_) return false;
  static const char* const prelude[] = {"None", "Some", "Ok", "Err"};
  for (const char* p : prelude) {
    if (name == p) return false;
  }
  return true;
}

}  // namespace quillet::cli
