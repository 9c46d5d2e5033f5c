/*
 * Collects cfg options from text and evaluates `cfg(…)` predicates against them. Option lines,
 * whether printed by a rustc process or taken from the built-in host tables, go through
 * `add_printed` to `add_option`, which fills a `CfgSet`. A set may rest on a base that is filled
 * at the first lookup its own values cannot answer; `rustc_cfg_later` uses this to start rustc
 * early and collect its output late. `add_features` adds the crate's features on top, and
 * `eval_cfg` then walks the lexed predicate, querying the set through the two `has` overloads.
 */
#include "read/cfg.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "find/manifest.h"
#include "process.h"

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
    // In a raw string `quote` is also the length of the closing delimiter: one quote plus as many
    // `#` as precede the opening one. For `r#"std"#`, `quote` is 2 and the size 8, so the content
    // starts at 3 and is 8 - 4 - 1 = 3 long.
    if (quote == std::string_view::npos || lit.size() < 2 * quote + 1) return std::nullopt;
    return std::string(lit.substr(quote + 1, lit.size() - 2 * quote - 1));
  }
  if (lit.size() < 2 || lit.front() != '"' || lit.back() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i + 1 < lit.size(); ++i) {
    if (lit[i] != '\\') {
      out += lit[i];
      continue;
    }
    // Steps onto the escaped character. If that is the last character of the literal, the
    // backslash has taken the closing quote, as in `"a\"`; `e` becomes 0 and the default case
    // refuses it.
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

// Spaces are dropped only around the `=`, so both `feature="std"` and rustc's attribute style
// `feature = "std"` give the same pair. Nothing is stored unless the whole option is well formed.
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
  // The quotes are required: `feature=std` is refused, not read as the value `std`.
  std::optional<std::string> v = literal_value(value);
  if (!v) return false;
  set(std::string(name), *v);
  return true;
}

// Only bare names count here: a set holding just `feature="std"` answers false for `feature`. The
// base is consulted on a miss alone, so a name found in this set never triggers the fill.
bool CfgSet::has(std::string_view name) const {
  if (names_.find(name) != names_.end()) return true;
  const CfgSet* b = base();
  return b && b->has(name);
}

// One name can hold several values, as `target_has_atomic` does. Values here add to those of the
// base and never hide them, so an option in the base cannot be unset from above.
bool CfgSet::has(std::string_view name, std::string_view value) const {
  auto it = pairs_.find(name);
  if (it != pairs_.end() && it->second.find(value) != it->second.end()) return true;
  const CfgSet* b = base();
  return b && b->has(name, value);
}

void CfgSet::set_base(std::function<CfgSet()> fill) {
  // A new `Base` each time, because a `once_flag` fires only once. Copies made before this call
  // keep the base they had; copies made afterwards share this one.
  base_ = std::make_shared<Base>();
  base_->fill = std::move(fill);
}

const CfgSet* CfgSet::base() const {
  if (!base_) return nullptr;
  // Copies may be queried from several threads: one runs `fill` while the others wait for its
  // result. If `fill` throws, the flag stays unset and the next lookup tries again.
  std::call_once(base_->once, [&] { base_->values = std::make_unique<CfgSet>(base_->fill()); });
  return base_->values.get();
}

// Stops at the first malformed line but keeps the options already added, so a caller that gets
// false should discard the set.
bool CfgSet::add_printed(std::string_view lines) {
  while (!lines.empty()) {
    std::size_t nl = lines.find('\n');
    std::string_view line = lines.substr(0, nl);
    lines = nl == std::string_view::npos ? std::string_view() : lines.substr(nl + 1);
    // Lines may end in CRLF; a `\r` left in place would follow the closing quote or the name and
    // make the option malformed.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && !add_option(line)) return false;
  }
  return true;
}

namespace {

// `rustc --print cfg --target T` for the targets the tool is built on most,
// as rustc 1.95 prints them.
[[maybe_unused]] constexpr const char* linux_x86_64 =
    "target_abi=\"\"\ntarget_arch=\"x86_64\"\ntarget_env=\"gnu\"\ntarget_family=\"unix\"\n"
    "target_feature=\"fxsr\"\ntarget_feature=\"sse\"\ntarget_feature=\"sse2\"\ntarget_os=\"linux\"\n"
    "target_pointer_width=\"64\"\ntarget_vendor=\"unknown\"\nunix\n";
[[maybe_unused]] constexpr const char* linux_aarch64 =
    "target_abi=\"\"\ntarget_arch=\"aarch64\"\ntarget_env=\"gnu\"\ntarget_family=\"unix\"\n"
    "target_feature=\"neon\"\ntarget_has_atomic=\"128\"\ntarget_os=\"linux\"\ntarget_pointer_width=\"64\"\n"
    "target_vendor=\"unknown\"\nunix\n";
[[maybe_unused]] constexpr const char* macos_x86_64 =
    "target_abi=\"\"\ntarget_arch=\"x86_64\"\ntarget_env=\"\"\ntarget_family=\"unix\"\n"
    "target_feature=\"cmpxchg16b\"\ntarget_feature=\"fxsr\"\ntarget_feature=\"sse\"\ntarget_feature=\"sse2\"\n"
    "target_feature=\"sse3\"\ntarget_feature=\"sse4.1\"\ntarget_feature=\"ssse3\"\ntarget_has_atomic=\"128\"\n"
    "target_os=\"macos\"\ntarget_pointer_width=\"64\"\ntarget_vendor=\"apple\"\nunix\n";
[[maybe_unused]] constexpr const char* macos_aarch64 =
    "target_abi=\"\"\ntarget_arch=\"aarch64\"\ntarget_env=\"\"\ntarget_family=\"unix\"\n"
    "target_feature=\"aes\"\ntarget_feature=\"crc\"\ntarget_feature=\"dit\"\ntarget_feature=\"dotprod\"\n"
    "target_feature=\"dpb\"\ntarget_feature=\"dpb2\"\ntarget_feature=\"fcma\"\ntarget_feature=\"fhm\"\n"
    "target_feature=\"flagm\"\ntarget_feature=\"fp16\"\ntarget_feature=\"frintts\"\ntarget_feature=\"jsconv\"\n"
    "target_feature=\"lor\"\ntarget_feature=\"lse\"\ntarget_feature=\"neon\"\ntarget_feature=\"paca\"\n"
    "target_feature=\"pacg\"\ntarget_feature=\"pan\"\ntarget_feature=\"pmuv3\"\ntarget_feature=\"ras\"\n"
    "target_feature=\"rcpc\"\ntarget_feature=\"rcpc2\"\ntarget_feature=\"rdm\"\ntarget_feature=\"sb\"\n"
    "target_feature=\"sha2\"\ntarget_feature=\"sha3\"\ntarget_feature=\"ssbs\"\ntarget_feature=\"vh\"\n"
    "target_has_atomic=\"128\"\ntarget_os=\"macos\"\ntarget_pointer_width=\"64\"\ntarget_vendor=\"apple\"\nunix\n";
// The Windows tables leave out `target_env`, since it depends on the toolchain; `host_cfg` sets
// it.
[[maybe_unused]] constexpr const char* windows_x86_64 =
    "target_abi=\"\"\ntarget_arch=\"x86_64\"\ntarget_family=\"windows\"\ntarget_feature=\"cmpxchg16b\"\n"
    "target_feature=\"fxsr\"\ntarget_feature=\"sse\"\ntarget_feature=\"sse2\"\ntarget_feature=\"sse3\"\n"
    "target_has_atomic=\"128\"\ntarget_os=\"windows\"\ntarget_pointer_width=\"64\"\ntarget_vendor=\"pc\"\n"
    "windows\n";
[[maybe_unused]] constexpr const char* windows_aarch64 =
    "target_abi=\"\"\ntarget_arch=\"aarch64\"\ntarget_family=\"windows\"\ntarget_feature=\"neon\"\n"
    "target_has_atomic=\"128\"\ntarget_os=\"windows\"\ntarget_pointer_width=\"64\"\ntarget_vendor=\"pc\"\n"
    "windows\n";
// Every target above has these.
constexpr const char* common =
    "debug_assertions\npanic=\"unwind\"\ntarget_endian=\"little\"\ntarget_has_atomic=\"16\"\n"
    "target_has_atomic=\"32\"\ntarget_has_atomic=\"64\"\ntarget_has_atomic=\"8\"\ntarget_has_atomic=\"ptr\"\n";

// The ARM test for Windows has to come before the plain `_WIN32` one, which would match there too;
// the same goes for Apple. A platform that matches no test gets the x86-64 Linux table.
constexpr const char* host_table() {
#if defined(_WIN32) && (defined(__aarch64__) || defined(_M_ARM64))
  return windows_aarch64;
#elif defined(_WIN32)
  return windows_x86_64;
#elif defined(__APPLE__) && defined(__aarch64__)
  return macos_aarch64;
#elif defined(__APPLE__)
  return macos_x86_64;
#elif defined(__aarch64__)
  return linux_aarch64;
#else
  return linux_x86_64;
#endif
}

}  // namespace

CfgSet host_cfg() {
  CfgSet c;
  (void)c.add_printed(common);
  (void)c.add_printed(host_table());
#if defined(_WIN32)
  // The environment is the toolchain's: MinGW's g++ builds for GNU's.
#if defined(__MINGW32__)
  c.set("target_env", "gnu");
#else
  c.set("target_env", "msvc");
#endif
#endif
  return c;
}

std::string rustc_program() {
  const char* rustc = std::getenv("RUSTC");
  // An empty `RUSTC` counts as unset.
  return rustc && *rustc ? rustc : "rustc";
}

namespace {

std::vector<std::string> print_cfg_argv(const RustcQuery& query) {
  std::vector<std::string> argv{query.rustc, "--print", "cfg"};
  if (!query.target.empty()) {
    argv.emplace_back("--target");
    argv.push_back(query.target);
  }
  argv.insert(argv.end(), query.flags.begin(), query.flags.end());
  return argv;
}

Fallible<CfgSet> printed_cfg(const RustcQuery& query, const std::pair<int, std::string>& result) {
  // The status is checked before the output is parsed, so whatever a failing rustc printed never
  // becomes a set.
  if (result.first != 0) {
    return Problem{"`" + query.rustc + " --print cfg` failed (exit status " + std::to_string(result.first) + ")", 2};
  }
  CfgSet cfg;
  if (!cfg.add_printed(result.second)) {
    return Problem{"`" + query.rustc + " --print cfg` printed what this tool cannot read", 2};
  }
  return cfg;
}

}  // namespace

Fallible<CfgSet> rustc_cfg(const RustcQuery& query, bool quiet) {
  auto result = capture(print_cfg_argv(query), quiet);
  if (!result) return Problem{"could not run `" + query.rustc + "`: " + std::strerror(errno), 2};
  return printed_cfg(query, *result);
}

CfgSet rustc_cfg_later(const RustcQuery& query) {
  // The process starts here, before any predicate is read. A `std::function` needs a copyable
  // callable, so the lambda holds the process through a shared pointer, and its copies all refer
  // to the same one.
  auto running = std::make_shared<std::optional<Running>>(Running::start(print_cfg_argv(query), true));
  CfgSet cfg;
  // `query` is captured by value because the lambda outlives this call. `CfgSet::base` runs it
  // once, so `finish` is not called on a process already reset.
  cfg.set_base([running, query] {
    if (!*running) return host_cfg();
    Fallible<CfgSet> asked = printed_cfg(query, (*running)->finish());
    running->reset();
    // The problem is dropped without a message, and the host's table stands in even when
    // `query.target` names another target.
    return asked ? *asked : host_cfg();
  });
  return cfg;
}

void add_features(CfgSet& cfg, const Manifest* crate, const FeatureChoice& choice) {
  std::vector<std::string> todo = choice.features;
  if (crate && !choice.no_default && crate->features.count("default")) todo.emplace_back("default");
  if (crate && choice.all) {
    // The table's own `default` entry is included, so `all` outweighs `no_default`.
    for (const auto& [name, _] : crate->features) todo.push_back(name);
  }
  std::set<std::string> done;
  while (!todo.empty()) {
    std::string f = std::move(todo.back());
    todo.pop_back();
    // `done` ends cycles: with `a = ["b"]` and `b = ["a"]`, the second `a` is skipped here.
    if (f.empty() || !done.insert(f).second) continue;
    // Set before the table is consulted, so a requested name counts even without a manifest or an
    // entry in it.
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

// Nothing is short-circuited: in `any(unix, 3)` the literal still makes the whole predicate
// malformed, even where `unix` holds.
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
    // Taken afresh each round, since pushing a frame may move the others; `top` must not be used
    // after a push or pop.
    Frame& top = stack.back();
    if (i >= top.end) {
      // The root takes exactly one predicate, so an empty `cfg()` and `cfg(unix, windows)` are
      // both malformed.
      if (top.op == Op::root) return top.count == 1 ? std::optional<bool>(top.value) : std::nullopt;
      if (top.op == Op::not_ && top.count != 1) return std::nullopt;
      bool v = top.op == Op::not_ ? !top.value : top.value;
      i = top.end;
      stack.pop_back();
      Frame& parent = stack.back();
      // The first operand replaces the frame's starting value, which therefore matters only for an
      // empty `all()` or `any()`.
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
      // A group's `len` counts all the entries nested in it, and there is no closing entry. In
      // `all(unix, not(windows))`, with `all` at 0, the outer group has length 5 and ends at 0 + 2
      // + 5 = 7; `not` at 4 ends at 4 + 2 + 1 = 7. Both frames then close in successive rounds
      // without `i` moving.
      std::uint32_t inner_end = i + 2 + ts[i + 1].len;
      // An empty `all()` holds and an empty `any()` does not.
      stack.push_back({op, inner_end, op == Op::all});
      i += 2;
      // The group's end is where the frame closes; `i` then moves past it.
      stack.back().end = inner_end;
      continue;
    }
    if (i + 2 < top.end && ts[i + 1].is_punct('=') && ts[i + 2].is_literal()) {
      std::optional<std::string> v = literal_value(lx.token_text(i + 2));
      if (!v) return std::nullopt;
      leaf_value = cfg.has(name, *v);
      after = i + 3;
    } else {
      // `true` and `false` are decided before the set is asked, so an option of either name has no
      // effect. An unfinished `feature =` also lands here as a bare name, and the comma check
      // below then rejects its `=`.
      leaf_value = name == "true" || (name != "false" && cfg.has(name));
      after = i + 1;
    }
    bool first = top.count++ == 0;
    top.value = top.op == Op::all ? (first || top.value) && leaf_value
                : top.op == Op::any ? (!first && top.value) || leaf_value
                                    : leaf_value;
    i = after;
    if (i < top.end) {
      if (!ts[i].is_punct(',')) return std::nullopt;
      // A trailing comma is fine: in `all(unix,)` this reaches the frame's end, and the next round
      // closes it.
      ++i;
    }
  }
}

}  // namespace quillet::cli
