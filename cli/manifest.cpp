/*
 * Reads what the tool needs from a Cargo.toml, with a small TOML reader that reports no syntax
 * errors. Reader flattens the text into pairs of full key and value, and read_manifest matches
 * those keys by length and position to fill a Manifest. Dependency paths are matched to names only
 * after the last entry, since a rename may follow its path. nearest_manifest climbs from a
 * directory to a manifest, and crate_edition uses both functions to find an edition inherited from
 * a workspace.
 */
#include "manifest.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

namespace quillet::cli {
namespace {

// A value of the manifest, tables flattened away: a string, a boolean (as
// "true"/"false"), a number as written, or an array of such.
struct Value {
  std::string text;
  std::vector<Value> items;
  bool is_array = false;
  bool is_string = false;
};

using Key = std::vector<std::string>;
using Entries = std::vector<std::pair<Key, Value>>;

// One pass over the text with a single cursor, `i_`. A method that can read no further just stops,
// and run goes on at the next line. The viewed text must outlive the reader; the entries own
// copies of their strings.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  Entries run() {
    Key table;
    while (skip_blank_lines(), i_ < s_.size()) {
      if (s_[i_] == '[') {
        // `[[bin]]` gives the key `bin` just as `[bin]` would, so the `path` of each such table
        // goes out as one more `bin.path` entry.
        bool array_table = i_ + 1 < s_.size() && s_[i_ + 1] == '[';
        i_ += array_table ? 2 : 1;
        table = key(']');
        i_ += array_table ? 2 : 1;
      } else {
        Key k = table;
        for (std::string& part : key('=')) k.push_back(std::move(part));
        ++i_;
        value_into(k, 0);
      }
      skip_to_line_end();
    }
    return std::move(out_);
  }

 private:
  void spaces() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  void skip_blank_lines() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++i_;
      } else if (c == '#') {
        skip_to_line_end();
      } else {
        break;
      }
    }
  }
  void skip_to_line_end() {
    while (i_ < s_.size() && s_[i_] != '\n') ++i_;
  }
  // Blank lines and comments may sit between the items of an array.
  void gap() { skip_blank_lines(); }

  // A dotted key up to `stop` (not consumed): `a.b`, `"x.y".z`, `'cfg(…)'`.
  Key key(char stop) {
    Key k;
    for (;;) {
      spaces();
      if (i_ >= s_.size() || s_[i_] == stop || s_[i_] == '\n') break;
      // A quoted part is kept whole, dots included: `target.'cfg(a.b)'.dependencies` has three
      // parts.
      if (s_[i_] == '"' || s_[i_] == '\'') {
        k.push_back(string());
      } else {
        std::size_t b = i_;
        while (i_ < s_.size() && s_[i_] != '.' && s_[i_] != stop && s_[i_] != ' ' && s_[i_] != '\t' &&
               s_[i_] != '\n') {
          ++i_;
        }
        k.emplace_back(s_.substr(b, i_ - b));
      }
      spaces();
      if (i_ < s_.size() && s_[i_] == '.') ++i_;
    }
    return k;
  }

  std::string string() {
    char q = s_[i_++];
    // Two more quotes after the opening one make a triple-quoted string. The empty string `""` has
    // just one more, so it stays a one-line string and closes at once.
    bool multi = s_.substr(i_, 2) == std::string(2, q);
    if (multi) i_ += 2;
    std::string out;
    while (i_ < s_.size()) {
      if (multi ? s_.substr(i_, 3) == std::string(3, q) : s_[i_] == q) {
        i_ += multi ? 3 : 1;
        break;
      }
      if (!multi && s_[i_] == '\n') break;
      // Escapes count only in double quotes. `\n` and `\t` are decoded and any other escaped
      // character stands for itself, which keeps `\"` from closing the string.
      if (q == '"' && s_[i_] == '\\' && i_ + 1 < s_.size()) {
        char e = s_[i_ + 1];
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        i_ += 2;
        continue;
      }
      out += s_[i_++];
    }
    return out;
  }

  // Values nest as deep as the manifest writes them; a hostile one cannot
  // take the stack down.
  void value_into(const Key& k, int depth) {
    Value v;
    if (read_value(k, v, depth)) out_.emplace_back(k, std::move(v));
  }

  // False for an inline table, whose entries went out under `k`.
  bool read_value(const Key& k, Value& v, int depth) {
    spaces();
    // Past 32 levels the value stays empty and the cursor does not move; the array loop below then
    // steps on by itself.
    if (i_ >= s_.size() || depth > 32) return true;
    char c = s_[i_];
    if (c == '"' || c == '\'') {
      v.text = string();
      v.is_string = true;
    } else if (c == '[') {
      ++i_;
      v.is_array = true;
      while (gap(), i_ < s_.size() && s_[i_] != ']') {
        Value item;
        std::size_t before = i_;
        read_value(k, item, depth + 1);
        v.items.push_back(std::move(item));
        gap();
        if (i_ < s_.size() && s_[i_] == ',') ++i_;
        if (i_ == before) ++i_;  // no progress: skip what we cannot read
      }
      ++i_;
    } else if (c == '{') {
      ++i_;
      while (spaces(), i_ < s_.size() && s_[i_] != '}' && s_[i_] != '\n') {
        Key sub = k;
        for (std::string& part : key('=')) sub.push_back(std::move(part));
        if (i_ >= s_.size() || s_[i_] != '=') break;
        ++i_;
        // `mydoc = { package = "quillet" }` under `[dependencies]` goes out as
        // `dependencies.mydoc.package`, the same key that a `[dependencies.mydoc]` table gives, so
        // one test covers both spellings.
        value_into(sub, depth + 1);
        spaces();
        if (i_ < s_.size() && s_[i_] == ',') ++i_;
      }
      if (i_ < s_.size() && s_[i_] == '}') ++i_;
      return false;
    } else {
      std::size_t b = i_;
      while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != ']' && s_[i_] != '}' && s_[i_] != '\n' &&
             s_[i_] != '#') {
        ++i_;
      }
      v.text = std::string(s_.substr(b, i_ - b));
      // The scan runs up to a comma, bracket or comment, so the blanks before it are cut: `true  #
      // note` must give exactly `true` for the comparisons made later.
      while (!v.text.empty() && (v.text.back() == ' ' || v.text.back() == '\t' || v.text.back() == '\r')) {
        v.text.pop_back();
      }
    }
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  Entries out_;
};

// Any other text, the empty one included, counts as 2015, the edition Cargo takes when none is
// given.
int edition_of(const std::string& s) {
  if (s == "2018") return 2018;
  if (s == "2021") return 2021;
  if (s == "2024") return 2024;
  return 2015;
}

bool is_dependency_table(const std::string& s) {
  return s == "dependencies" || s == "dev-dependencies" || s == "build-dependencies" || s == "dev_dependencies" ||
         s == "build_dependencies";
}

// `[dependencies] mydoc = { package = "quillet" }` and its other spellings,
// `[target.'cfg(…)'.dependencies]` too: the name `mydoc` (as code writes it).
void note_dependency(const Key& k, const Value& v, Manifest& m, std::vector<std::pair<std::string, std::string>>& paths) {
  std::size_t at = 0;
  // Skips the two leading parts of a target table: `target.'cfg(unix)'.dependencies.mydoc.path`
  // has 5 parts and `at` is 2, while `dependencies.mydoc.path` has 3 and `at` is 0.
  if (k.size() > 2 && k[0] == "target") at = 2;
  if (k.size() == at + 3 && is_dependency_table(k[at]) && k[at + 2] == "path") paths.emplace_back(k[at + 1], v.text);
  if (k.size() == at + 3 && is_dependency_table(k[at]) && k[at + 2] == "workspace" && v.text == "true") {
    m.inherited_dependencies.push_back(k[at + 1]);
  }
  if (k.size() == 4 && k[0] == "workspace" && k[1] == "dependencies" && k[3] == "path") {
    m.workspace_dependency_paths[k[2]] = v.text;
  }
  if (k.size() != at + 3 || !is_dependency_table(k[at]) || k[at + 2] != "package" || v.text != "quillet") return;
  std::string name = k[at + 1];
  // The name is kept twice: as written, to be matched with `paths` at the end, and with `-` turned
  // into `_`, as in `my-doc` and `my_doc`.
  m.quillet_renames.push_back(name);
  for (char& c : name) c = c == '-' ? '_' : c;
  m.quillet_names.push_back(std::move(name));
}

}  // namespace

Fallible<Manifest> read_manifest(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return Problem{"cannot open " + path.string()};
  std::stringstream buf;
  buf << f.rdbuf();
  std::string text = buf.str();
  Manifest m;
  m.path = path;
  std::vector<std::pair<std::string, std::string>> paths;  // each dependency's `path`
  for (const auto& [k, v] : Reader(text).run()) {
    if (k.empty()) continue;
    if (k[0] == "workspace") m.is_workspace = true;
    if (k.size() == 2 && k[0] == "package" && k[1] == "name") m.package = v.text;
    if (k.size() == 2 && k[0] == "package" && k[1] == "edition") m.edition = edition_of(v.text);
    if (k.size() == 3 && k[0] == "package" && k[1] == "edition" && k[2] == "workspace" && v.text == "true") {
      m.edition_from_workspace = true;
    }
    if (k.size() == 3 && k[0] == "workspace" && k[1] == "package" && k[2] == "edition") {
      m.workspace_edition = edition_of(v.text);
    }
    if (k.size() == 2 && k[0] == "workspace" && k[1] == "members") {
      for (const Value& item : v.items) m.members.push_back(item.text);
    }
    if (k.size() == 2 && k[0] == "workspace" && k[1] == "default-members") {
      for (const Value& item : v.items) m.default_members.push_back(item.text);
    }
    if (k.size() == 2 && k[0] == "workspace" && k[1] == "exclude") {
      for (const Value& item : v.items) m.excludes.push_back(item.text);
    }
    if (k.size() == 2 && k[0] == "features") {
      // The lookup creates the entry, so a feature that enables nothing, `std = []`, is still
      // known.
      std::vector<std::string>& list = m.features[k[1]];
      for (const Value& item : v.items) list.push_back(item.text);
    }
    if (k.size() == 2 && k[1] == "path" &&
        (k[0] == "lib" || k[0] == "bin" || k[0] == "test" || k[0] == "example" || k[0] == "bench")) {
      m.target_paths.push_back(v.text);
    }
    note_dependency(k, v, m, paths);
  }
  // The dependency's own path: under its name, or under a name that renames it.
  for (const auto& [name, path] : paths) {
    m.path_dependencies.push_back(path);
    bool renamed = std::find(m.quillet_renames.begin(), m.quillet_renames.end(), name) != m.quillet_renames.end();
    // When several entries match, the last one wins.
    if (name == "quillet" || renamed) m.quillet_path = path;
  }
  return m;
}

std::optional<std::filesystem::path> nearest_manifest(std::filesystem::path dir) {
  std::error_code ec;
  // A relative path runs out of parents too soon: those of `src/cli` end at `src`. Made absolute,
  // it lets the climb reach the root.
  dir = std::filesystem::absolute(dir, ec);
  for (;;) {
    std::filesystem::path candidate = dir / "Cargo.toml";
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
    dir = dir.parent_path();
  }
}

int crate_edition(const Manifest& m) {
  if (!m.edition_from_workspace) return m.edition;
  if (m.workspace_edition) return *m.workspace_edition;
  // The workspace root is the nearest manifest above with a [workspace].
  std::filesystem::path dir = m.path.parent_path();
  while (dir.has_parent_path() && dir.parent_path() != dir) {
    // Steps up before it searches, so that the crate's own manifest is not found again. For
    // `/w/crates/a/Cargo.toml` the search starts at `/w/crates` and may find `/w/Cargo.toml`; if
    // that is no workspace, the next search starts at `/`.
    dir = dir.parent_path();
    std::optional<std::filesystem::path> p = nearest_manifest(dir);
    if (!p) break;
    Fallible<Manifest> root = read_manifest(*p);
    // A manifest that cannot be read, or is no workspace, is passed over and the climb goes on. A
    // workspace that gives no edition ends it with 2015.
    if (root && root->is_workspace) return root->workspace_edition.value_or(2015);
    dir = p->parent_path();
  }
  return 2015;
}

}  // namespace quillet::cli
