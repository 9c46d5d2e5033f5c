/*
 * Collects the cfg options of a build and evaluates `cfg(…)` predicates against them. The ways of
 * filling a CfgSet here add to it and take nothing out: host_cfg starts one from the platform
 * macros, add_features follows the crate's feature table, and add_option takes one option as text.
 * eval_cfg then reads the set, so the options must be in before a predicate is evaluated. Values
 * in options and in predicates go through the same literal reader, so `"std"` and `r"std"` compare
 * equal.
 */
#include "cfg.h"

#include "manifest.h"

namespace quillet::cli {
namespace {

// A cfg value as written: `"std"`, or a raw string `r"std"`, `r#"std"#`.
// No cfg value needs an escape, so a cooked one with a backslash is refused.
std::optional<std::string> literal_value(std::string_view lit) {
  if (!lit.empty() && lit[0] == '"' && lit.find('\\') != std::string_view::npos) return std::nullopt;
  return attr_string_value(lit);
}

}  // namespace

std::optional<std::string> attr_string_value(std::string_view lit) {
  if (!lit.empty() && lit[0] == 'r') {
    std::size_t quote = lit.find('"');
    // With the quote at index q, a raw literal has q + 1 bytes before its text and q + 1 from the
    // closing quote on, less the `r`. For `r#"std"#` q is 2 and the size 8, so 8 - 4 - 1 = 3 bytes
    // are kept.
    if (quote == std::string_view::npos || lit.size() < 2 * quote + 1) return std::nullopt;
    return std::string(lit.substr(quote + 1, lit.size() - 2 * quote - 1));
  }
  // A lone quote is both front and back, hence the length test.
  if (lit.size() < 2 || lit.front() != '"' || lit.back() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i + 1 < lit.size(); ++i) {
    if (lit[i] != '\\') {
      out += lit[i];
      continue;
    }
    // The escaped character must lie before the closing quote. In `"a\"` the backslash is followed
    // by the last quote, so e becomes 0 and the literal is refused.
    char e = ++i + 1 < lit.size() ? lit[i] : 0;
    switch (e) {
      case '\\': case '"': case '\'': out += e; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

bool CfgSet::add_option(std::string_view option) {
  std::size_t eq = option.find('=');
  std::string_view name = option.substr(0, eq);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  if (eq == std::string_view::npos) {
    set(std::string(name));
    return true;
  }
  std::string_view value = option.substr(eq + 1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  std::optional<std::string> v = literal_value(value);
  if (!v) return false;
  set(std::string(name), *v);
  return true;
}

CfgSet host_cfg() {
  CfgSet c;
#if defined(_WIN32)
  c.set("windows");
  c.set("target_family", "windows");
  c.set("target_os", "windows");
#else
  c.set("unix");
  c.set("target_family", "unix");
#if defined(__APPLE__)
  c.set("target_os", "macos");
  c.set("target_vendor", "apple");
#elif defined(__FreeBSD__)
  c.set("target_os", "freebsd");
#elif defined(__linux__)
  c.set("target_os", "linux");
  c.set("target_env", "gnu");
  c.set("target_vendor", "unknown");
#endif
#endif
#if defined(__x86_64__) || defined(_M_X64)
  c.set("target_arch", "x86_64");
#elif defined(__aarch64__) || defined(_M_ARM64)
  c.set("target_arch", "aarch64");
#elif defined(__i386__) || defined(_M_IX86)
  c.set("target_arch", "x86");
#elif defined(__arm__)
  c.set("target_arch", "arm");
#elif defined(__riscv)
  c.set("target_arch", "riscv64");
#elif defined(__powerpc64__)
  c.set("target_arch", "powerpc64");
#elif defined(__s390x__)
  c.set("target_arch", "s390x");
#endif
  c.set("target_pointer_width", std::to_string(sizeof(void*) * 8));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  c.set("target_endian", "big");
#else
  c.set("target_endian", "little");
#endif
  // target_has_atomic holds several values at once, since the set stores name and value pairs
  // rather than one value per name.
  for (const char* width : {"8", "16", "32"}) c.set("target_has_atomic", width);
  if (sizeof(void*) == 8) c.set("target_has_atomic", "64");
  c.set("target_has_atomic", "ptr");
  c.set("debug_assertions");
  c.set("panic", "unwind");
  return c;
}

void add_features(CfgSet& cfg, const Manifest* crate, const FeatureChoice& choice) {
  std::vector<std::string> todo = choice.features;
  if (crate && !choice.no_default && crate->features.count("default")) todo.emplace_back("default");
  if (crate && choice.all) {
    for (const auto& [name, _] : crate->features) todo.push_back(name);
  }
  std::set<std::string> done;
  // A worklist rather than recursion; done stops features that enable each other from going round
  // for ever. Without a manifest, or for a name the table lacks, the feature is set but enables
  // nothing more.
  while (!todo.empty()) {
    std::string f = std::move(todo.back());
    todo.pop_back();
    if (f.empty() || !done.insert(f).second) continue;
    cfg.set("feature", f);
    if (!crate) continue;
    auto it = crate->features.find(f);
    if (it == crate->features.end()) continue;
    for (const std::string& e : it->second) {
      if (e.rfind("dep:", 0) == 0 || e.find('/') != std::string::npos) continue;
      todo.push_back(e);
    }
  }
}

std::optional<bool> eval_cfg(const LexedSource& lx, TokRange pred, const CfgSet& cfg) {
  const auto& ts = lx.tokens;
  enum class Op { root, all, any, not_ };
  struct Frame {
    Op op;
    std::uint32_t end;
    bool value;
    int count = 0;
  };
  // One frame per open `all(…)`, `any(…)`, `not(…)`: nesting costs no stack.
  std::vector<Frame> stack{{Op::root, pred.end.index, false}};
  std::uint32_t i = pred.begin.index;
  for (;;) {
    Frame& top = stack.back();
    if (i >= top.end) {
      // Exactly one predicate is allowed at the top: `cfg()` counts 0 and `cfg(a, b)` counts 2,
      // and both give nullopt.
      if (top.op == Op::root) return top.count == 1 ? std::optional<bool>(top.value) : std::nullopt;
      if (top.op == Op::not_ && top.count != 1) return std::nullopt;
      // The value is taken before the pop, which ends the life of top.
      bool v = top.op == Op::not_ ? !top.value : top.value;
      i = top.end;
      stack.pop_back();
      Frame& parent = stack.back();
      bool first = parent.count++ == 0;
      parent.value = parent.op == Op::all ? (first || parent.value) && v
                     : parent.op == Op::any ? (!first && parent.value) || v
                                            : v;
      if (i < parent.end && ts[i].is_punct(',')) ++i;
      continue;
    }
    if (!ts[i].is_ident()) return std::nullopt;
    std::string_view name = lx.token_text(i);
    bool leaf_value;
    std::uint32_t after;
    if (i + 1 < top.end && ts[i + 1].is_group('(')) {
      Op op = name == "all" ? Op::all : name == "any" ? Op::any : name == "not" ? Op::not_ : Op::root;
      if (op == Op::root) return std::nullopt;
      std::uint32_t inner_end = i + 2 + ts[i + 1].len;
      // An empty `all()` holds and an empty `any()` does not.
      stack.push_back({op, inner_end, op == Op::all});
      i += 2;
      // The group's end is where the frame closes; `i` then moves past it.
      stack.back().end = inner_end;
      // push_back may have moved the frames, so top is stale here and is fetched anew at the head
      // of the loop.
      continue;
    }
    if (i + 2 < top.end && ts[i + 1].is_punct('=') && ts[i + 2].is_literal()) {
      std::optional<std::string> v = literal_value(lx.token_text(i + 2));
      if (!v) return std::nullopt;
      leaf_value = cfg.has(name, *v);
      after = i + 3;
    } else {
      // `true` and `false` are constants here and are not looked up in the set.
      leaf_value = name == "true" || (name != "false" && cfg.has(name));
      after = i + 1;
    }
    // The first operand sets the value and later ones are folded in, so the value the frame was
    // opened with counts just for an empty list.
    bool first = top.count++ == 0;
    top.value = top.op == Op::all ? (first || top.value) && leaf_value
                : top.op == Op::any ? (!first && top.value) || leaf_value
                                    : leaf_value;
    i = after;
    // A comma may end the list: in `all(a, b,)` i then equals the end and the frame closes.
    if (i < top.end) {
      if (!ts[i].is_punct(',')) return std::nullopt;
      ++i;
    }
  }
}

}  // namespace quillet::cli
