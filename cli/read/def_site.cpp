/*
 * Locates the signature of quillet's Display derive function on disk, so that a span can point at
 * it. A manifest with a path dependency gives the source directory directly; otherwise the version
 * read from the lock file picks a directory in cargo's registry. The `src/lib.rs` found there is
 * lexed and its top-level trees are searched for the attribute. Each step that finds nothing, or
 * more than one candidate, ends in nullopt instead of a guess.
 */
#include "read/def_site.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lexer/lex.h"

namespace quillet::cli {
namespace {

bool def_punct(const LexedSource& lx, std::uint32_t i, char c) {
  return lx.tokens[i].kind == Kind::punct && lx.tokens[i].ch == c;
}

// The attribute group at `bracket` says `proc_macro_derive(Display …)`.
bool def_derives_display(const LexedSource& lx, std::uint32_t bracket) {
  // A group's `len` counts the entries inside it, so `end` is one past its last. Only the first
  // entry of the inner list is compared, so helper attributes after `Display` do not matter.
  std::uint32_t i = bracket + 1;
  std::uint32_t end = bracket + 1 + lx.tokens[bracket].len;
  if (i + 2 >= end || !lx.is_ident(i, "proc_macro_derive") || lx.tokens[i + 1].kind != Kind::group) return false;
  return lx.tokens[i + 1].len > 0 && lx.is_ident(i + 2, "Display");
}

// The version of quillet from a registry that the lock file at or above
// `dir` names; empty when none, or more than one.
std::string def_locked_version(std::filesystem::path dir) {
  std::error_code ec;
  for (;;) {
    // The first lock file that opens ends the climb, even when it yields no version.
    std::ifstream f(dir / "Cargo.lock", std::ios::binary);
    if (f) {
      std::string line, name, version, found;
      bool registry = false;
      int count = 0;
      // Books the package read so far and resets for the next. It runs at each `[[package]]`
      // header and once after the loop, since no header follows the last package.
      auto close = [&] {
        if (name == "quillet" && registry) {
          found = version;
          ++count;
        }
        name.clear();
        version.clear();
        registry = false;
      };
      auto value = [](const std::string& l, const char* key) -> std::optional<std::string> {
        std::string k = std::string(key) + " = \"";
        // The size test keeps the opening quote from passing as the closing one. `version =
        // "1.2.0"` has 17 characters and `k` 11, which leaves the 5 of `1.2.0`.
        if (l.rfind(k, 0) != 0 || l.size() < k.size() + 1 || l.back() != '"') return std::nullopt;
        return l.substr(k.size(), l.size() - k.size() - 1);
      };
      while (std::getline(f, line)) {
        // Binary mode keeps the `\r` of CRLF files, which would hide the closing quote and the
        // header from the tests below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "[[package]]") close();
        if (auto v = value(line, "name")) name = *v;
        if (auto v = value(line, "version")) version = *v;
        if (auto v = value(line, "source")) registry = v->rfind("registry+", 0) == 0 || v->rfind("sparse+", 0) == 0;
      }
      close();
      return count == 1 ? found : std::string();
    }
    // A root directory is its own parent, which ends the climb.
    if (!dir.has_parent_path() || dir.parent_path() == dir) return {};
    dir = dir.parent_path();
  }
}

// Where cargo unpacks quillet `version` from a registry:
// $CARGO_HOME/registry/src/<index>/quillet-<version>, when exactly one index
// holds it.
std::optional<std::filesystem::path> def_registry_dir(const std::string& version) {
  namespace fs = std::filesystem;
  fs::path home;
  if (const char* h = std::getenv("CARGO_HOME"); h && *h) {
    home = h;
  } else if (const char* u = std::getenv("HOME"); u && *u) {
    home = fs::path(u) / ".cargo";
  } else {
    return std::nullopt;
  }
  std::error_code ec;
  std::optional<fs::path> found;
  for (fs::directory_iterator it(home / "registry" / "src", ec), end; !ec && it != end; it.increment(ec)) {
    fs::path dir = it->path() / ("quillet-" + version);
    // An error left in `ec` here does not stop the loop: `increment` sets it anew before the next
    // test.
    if (!fs::is_directory(dir, ec)) continue;
    if (found) return std::nullopt;  // two indexes: which one is not known here
    found = dir;
  }
  return found;
}

}  // namespace

std::optional<DefSite> derive_def_site(const Manifest& m) {
  std::filesystem::path dir;
  std::error_code ec;
  if (!m.quillet_path.empty()) {
    dir = m.quillet_path;
    // A relative dependency path counts from the manifest's directory, not the working directory.
    if (dir.is_relative()) dir = m.path.parent_path() / dir;
  } else {
    std::string version = def_locked_version(std::filesystem::absolute(m.path, ec).parent_path());
    if (version.empty()) return std::nullopt;
    std::optional<std::filesystem::path> unpacked = def_registry_dir(version);
    if (!unpacked) return std::nullopt;
    dir = *unpacked;
  }
  dir = std::filesystem::absolute(dir, ec).lexically_normal();
  if (ec) return std::nullopt;
  std::filesystem::path file = dir / "src" / "lib.rs";
  std::ifstream f(file, std::ios::binary);
  if (!f) return std::nullopt;
  std::stringstream buf;
  buf << f.rdbuf();
  DefSite site;
  site.file = file.string();
  site.original = buf.str();
  LexedSource lx = lex(site.original, {2021});
  if (!lx.errors.empty()) return std::nullopt;
  auto n = static_cast<std::uint32_t>(lx.tokens.size());
  // `next_tree` steps over whole groups, so an attribute inside a module or body is not seen.
  for (std::uint32_t i = 0; i + 1 < n; i = lx.next_tree(i)) {
    if (!def_punct(lx, i, '#') || lx.tokens[i + 1].kind != Kind::group || !def_derives_display(lx, i + 1)) continue;
    // Past further attributes, to `pub fn name(…) -> Type` and its body:
    // rustc's definition span ends with the signature.
    std::uint32_t j = lx.next_tree(i + 1);
    while (j + 1 < n && def_punct(lx, j, '#') && lx.tokens[j + 1].kind == Kind::group) j = lx.next_tree(j + 1);
    std::uint32_t first = j;
    std::uint32_t last = j;
    for (; j < n; j = lx.next_tree(j)) {
      if (lx.tokens[j].kind == Kind::group && lx.tokens[j].ch == '{') break;
      // A `;` before any body means no function definition follows; the search ends here without
      // trying later attributes.
      if (def_punct(lx, j, ';')) return std::nullopt;
      last = j;
    }
    if (j >= n || last == first) return std::nullopt;
    site.text = lx.text;
    // Token offsets index `lx.text`, so the span belongs with `site.text`. For `pub fn f(i: T) ->
    // T { … }` it runs from `pub` to the second `T`.
    site.span = LineIndex(lx.text).locate(lx.tokens[first].lo, lx.tokens[last].hi);
    return site;
  }
  return std::nullopt;
}

}  // namespace quillet::cli
