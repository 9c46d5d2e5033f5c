/*
 * Reads Cargo's TOML files into a flat list of dotted keys with their values, then picks out the
 * settings the front ends need. `Reader` does the parsing for both `read_manifest` and
 * `cargo_config`: the first turns a syntax error into a drawn message, while the second skips the
 * file. `read_manifest` checks the syntax, then the types of some package values, then gathers
 * everything in one pass and applies Cargo's rules to the result. `crate_edition` climbs through
 * parent manifests with `nearest_manifest` when the edition is inherited.
 */
#include "find/manifest.h"

#include "report/diagnostic.h"
#include "report/source_lines.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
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
  bool is_table = false;  // a table header, with no value
  std::size_t lo = 0, hi = 0;  // where it is written
};

using Key = std::vector<std::string>;
using Entries = std::vector<std::pair<Key, Value>>;

// Where the reader stopped on what cargo refuses: a byte range of the
// text and cargo's words for it.
struct SyntaxError {
  std::size_t lo = 0, hi = 0;
  std::string message;
};

// Cargo's TOML parser stops at this depth of nested arrays and inline tables.
constexpr int max_nesting = 80;

// A single pass over the text with one cursor. For `[package]` followed by `name = "a"`, the
// entries are `package`, marked as a table, and `package.name` with the text `a`. `error` must be
// looked at after `run`, since the entries read before a failure are returned too.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  Entries run() {
    Key table;
    while (skip_blank_lines(), i_ < s_.size()) {
      if (s_[i_] == '[') {
        bool array_table = i_ + 1 < s_.size() && s_[i_ + 1] == '[';
        i_ += array_table ? 2 : 1;
        std::size_t lo = i_;
        // A header's key is absolute and replaces the previous table, rather than extending it.
        table = key(']');
        std::size_t hi = trimmed_end(lo);
        if (i_ >= s_.size() || s_[i_] != ']' || (array_table && s_.substr(i_, 2) != "]]")) {
          fail(i_, i_, array_table ? "unclosed array of tables, expected `]]`" : "unclosed table, expected `]`");
          break;
        }
        i_ += array_table ? 2 : 1;
        // Each `[[…]]` opens a table of its own: its keys may repeat the last one's.
        if (array_table) ++instances_;
        // The leading bracket keeps headers apart from ordinary keys in the shared set.
        if (!array_table && !defined_.insert("[" + scoped(table)).second) fail(lo, hi, "duplicate key");
        // The header itself: an empty `[workspace]` still makes a workspace.
        Value header;
        header.is_table = true;
        out_.emplace_back(table, std::move(header));
      } else {
        std::size_t lo = i_;
        // Keys are stored with their table's name in front, so the rest of the code need not track
        // which header they stood under.
        Key k = table;
        for (std::string& part : key('=')) k.push_back(std::move(part));
        std::size_t hi = trimmed_end(lo);
        if (i_ >= s_.size() || s_[i_] != '=') {
          fail(i_, i_, "key with no value, expected `=`");
          break;
        }
        if (!defined_.insert(scoped(k)).second) fail(lo, hi, "duplicate key");
        ++i_;
        value_into(k, 0);
      }
      // Passes over what is left of the line, such as a comment after the value.
      skip_to_line_end();
    }
    return std::move(out_);
  }

  [[nodiscard]] const std::optional<SyntaxError>& error() const { return error_; }

 private:
  // Builds the text by which duplicates are found: the count of `[[…]]` headers so far, then each
  // part after a NUL. The count lets two `[[bin]]` tables both have a `name`, and the NUL keeps
  // `a.b` distinct from the single quoted key `"a.b"`.
  [[nodiscard]] std::string scoped(const Key& k) const {
    std::string out = std::to_string(instances_);
    for (const std::string& part : k) out += '\0' + part;
    return out;
  }
  // Drops the blanks between a key and what follows it, so that an error underlines the key alone.
  [[nodiscard]] std::size_t trimmed_end(std::size_t lo) const {
    std::size_t hi = i_;
    while (hi > lo && (s_[hi - 1] == ' ' || s_[hi - 1] == '\t')) --hi;
    return hi;
  }

  // The first error ends the reading, as cargo's parser stops there.
  void fail(std::size_t lo, std::size_t hi, std::string message) {
    if (!error_) error_ = SyntaxError{lo, hi, std::move(message)};
    // The scanning loops test the cursor against the end of the text, so moving it there also ends
    // the arrays and inline tables still being read.
    i_ = s_.size();
  }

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
    // The key also ends at a line end or the end of the text, so callers must check that `stop`
    // was really reached. Dots inside quotes do not split: `target.'cfg(unix)'.dependencies` has
    // three parts.
    Key k;
    for (;;) {
      spaces();
      if (i_ >= s_.size() || s_[i_] == stop || s_[i_] == '\n') break;
      if (s_[i_] == '"' || s_[i_] == '\'') {
        k.push_back(string());
      } else {
        std::size_t b = i_;
        while (i_ < s_.size() && s_[i_] != '.' && s_[i_] != stop && s_[i_] != ' ' && s_[i_] != '\t' &&
               s_[i_] != '\n' && s_[i_] != '"' && s_[i_] != '\'') {
          ++i_;
        }
        k.emplace_back(s_.substr(b, i_ - b));
      }
      spaces();
      if (i_ >= s_.size() || s_[i_] != '.') break;
      ++i_;
    }
    return k;
  }

  std::string string() {
    char q = s_[i_++];
    // The opening quote is consumed already, so two more of the same make a multiline string. The
    // empty string `""` has only one more and stays a single-line one.
    bool multi = s_.substr(i_, 2) == std::string(2, q);
    if (multi) i_ += 2;
    std::string out;
    while (i_ < s_.size()) {
      if (multi ? s_.substr(i_, 3) == std::string(3, q) : s_[i_] == q) {
        i_ += multi ? 3 : 1;
        return out;
      }
      // The cursor stays before the line end, `\r` included, so that the caret is drawn on the
      // line of the unclosed string.
      if (!multi && (s_[i_] == '\n' || s_.substr(i_, 2) == "\r\n")) break;
      // Only double-quoted strings have escapes. Taking both characters at once keeps the quote of
      // `\"` from ending the string; in single quotes a backslash is plain text.
      if (q == '"' && s_[i_] == '\\' && i_ + 1 < s_.size()) {
        char e = s_[i_ + 1];
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        i_ += 2;
        continue;
      }
      out += s_[i_++];
    }
    if (multi) {
      fail(i_, i_, q == '"' ? "invalid multiline basic string, expected `\"\"\"`"
                            : "invalid multiline literal string, expected `'''`");
    } else {
      fail(i_, i_, q == '"' ? "invalid basic string, expected `\"`" : "invalid literal string, expected `'`");
    }
    return out;
  }

  // Values nest as deep as cargo lets them; deeper is its error, so the
  // stack never holds more than that many frames.
  void value_into(const Key& k, int depth) {
    Value v;
    // An inline table adds no entry of its own: `a = { b = 1 }` yields just `a.b`, as a dotted key
    // would.
    if (read_value(k, v, depth)) out_.emplace_back(k, std::move(v));
  }

  // False for an inline table, whose entries went out under `k`.
  bool read_value(const Key& k, Value& v, int depth) {
    spaces();
    v.lo = i_;
    bool kept = read_value_at(k, v, depth);
    // The end may include blanks after an unquoted value; `read_manifest` trims them before
    // underlining it.
    v.hi = i_;
    return kept;
  }

  bool read_value_at(const Key& k, Value& v, int depth) {
    if (i_ >= s_.size()) return true;
    char c = s_[i_];
    // The outermost value has depth 0, so 80 levels may be open and the 81st bracket or brace
    // fails.
    if ((c == '[' || c == '{') && depth >= max_nesting) {
      fail(i_, i_ + 1, "cannot recurse further; max recursion depth met");
      return true;
    }
    if (c == '"' || c == '\'') {
      v.text = string();
      v.is_string = true;
    } else if (c == '[') {
      ++i_;
      v.is_array = true;
      while (gap(), i_ < s_.size() && s_[i_] != ']') {
        Value item;
        std::size_t before = i_;
        // The result is ignored on purpose of position: an inline table in an array still leaves a
        // blank item, while its entries go out under the array's own key, so `a = [{ b = 1 }]`
        // yields `a.b` and then `a` with one item.
        read_value(k, item, depth + 1);
        v.items.push_back(std::move(item));
        gap();
        if (i_ < s_.size() && s_[i_] == ',') ++i_;
        if (i_ == before) ++i_;  // no progress: skip what we cannot read
      }
      if (i_ >= s_.size()) {
        fail(i_, i_, "unclosed array, expected `]`");
        return true;
      }
      ++i_;
    } else if (c == '{') {
      ++i_;
      // A line end stops the table here, since its entries must share one line; an array inside it
      // may still span several.
      while (spaces(), i_ < s_.size() && s_[i_] != '}' && s_[i_] != '\n') {
        Key sub = k;
        for (std::string& part : key('=')) sub.push_back(std::move(part));
        if (i_ >= s_.size() || s_[i_] != '=') break;
        ++i_;
        value_into(sub, depth + 1);
        spaces();
        if (i_ < s_.size() && s_[i_] == ',') ++i_;
      }
      if (i_ < s_.size() && s_[i_] == '}') {
        ++i_;
      } else {
        // Moves the caret to the next thing written, past line ends and comments.
        skip_blank_lines();
        fail(i_, i_, "unclosed inline table, expected `}`");
      }
      return false;
    } else {
      // Numbers, booleans and dates are kept as written, up to a delimiter or comment; their type
      // is judged later from the spelling.
      std::size_t b = i_;
      while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != ']' && s_[i_] != '}' && s_[i_] != '\n' &&
             s_[i_] != '#') {
        ++i_;
      }
      v.text = std::string(s_.substr(b, i_ - b));
      // The `\r` matters in files with CRLF line ends: without this, `true` would be read as
      // `true\r` and match nothing.
      while (!v.text.empty() && (v.text.back() == ' ' || v.text.back() == '\t' || v.text.back() == '\r')) {
        v.text.pop_back();
      }
    }
    return true;
  }

  // The text must outlive the reader; the entries hold copies and do not depend on it.
  std::string_view s_;
  std::size_t i_ = 0;
  Entries out_;
  std::optional<SyntaxError> error_;
  std::set<std::string> defined_;  // every key and table header so far, by scope
  std::size_t instances_ = 0;      // `[[…]]` headers so far
};

// A TOML error as cargo draws it: the place shown relative to the current
// directory, the caret on the character where its parser stopped (a place
// past the last line end is drawn after it, as cargo draws it).
ManifestProblem syntax_problem(const std::filesystem::path& path, std::string_view text, const SyntaxError& e) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec).lexically_normal();
  fs::path rel = abs.lexically_relative(fs::current_path(ec));
  // From `/w`, the file `/w/a/Cargo.toml` is shown as `a/Cargo.toml`; one outside, whose relative
  // path would begin with `..`, is shown in full.
  std::string shown = !rel.empty() && *rel.begin() != ".." ? rel.string() : abs.string();
  Diagnostic d;
  d.message = e.message;
  SourceLines lines(text);
  LineIndex index(text);
  auto lo = static_cast<std::uint32_t>(e.lo), hi = static_cast<std::uint32_t>(e.hi);
  d.span = index.locate(lo, hi);
  if (lo == text.size() && !text.empty() && text.back() == '\n') {
    // No line follows the last line end: the caret goes one past it.
    SourceSpan at = index.locate(lo - 1, lo - 1);
    at.col += 1;
    at.end_col = at.col;
    d.span = at;
  }
  std::string drawn = render(d, shown, lines);
  // Seven is the length of the prefix, so the stored problem starts with the message itself.
  if (drawn.rfind("error: ", 0) == 0) drawn.erase(0, 7);
  while (!drawn.empty() && drawn.back() == '\n') drawn.pop_back();
  ManifestProblem p{{drawn}};
  p.syntax = true;
  return p;
}

// Whatever is not listed counts as 2015, an unknown edition included; `read_manifest` refuses
// unknown ones in `[package]` by the text it keeps aside.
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
  // The position of the dependency table's name: 0 in `dependencies.x.path`, 2 in
  // `target.'cfg(unix)'.dependencies.x.path`. The tests below count from it, so one set serves
  // both forms.
  std::size_t at = 0;
  if (k.size() > 2 && k[0] == "target") at = 2;
  // Kept with its name for the end of `read_manifest`, because `package = "quillet"` may be
  // written after the `path` it belongs to.
  if (k.size() == at + 3 && is_dependency_table(k[at]) && k[at + 2] == "path") paths.emplace_back(k[at + 1], v.text);
  if (k.size() == at + 3 && is_dependency_table(k[at]) && k[at + 2] == "workspace" && v.text == "true") {
    m.inherited_dependencies.push_back(k[at + 1]);
  }
  if (k.size() == 4 && k[0] == "workspace" && k[1] == "dependencies" && k[3] == "path") {
    m.workspace_dependency_paths[k[2]] = v.text;
  }
  if (k.size() != at + 3 || !is_dependency_table(k[at]) || k[at + 2] != "package" || v.text != "quillet") return;
  std::string name = k[at + 1];
  // The manifest's spelling is kept for matching against the names of paths; the copy changed
  // below is the Rust identifier, where `my-doc` becomes `my_doc`.
  m.quillet_renames.push_back(name);
  for (char& c : name) c = c == '-' ? '_' : c;
  m.quillet_names.push_back(std::move(name));
}

}  // namespace

Fallible<Manifest, ManifestProblem> read_manifest(const std::filesystem::path& path) {
  // Opened as binary so that line ends are not translated and the bytes are those of the file.
  std::ifstream f(path, std::ios::binary);
  if (!f) return ManifestProblem{{"cannot open " + path.string()}};
  std::stringstream buf;
  buf << f.rdbuf();
  std::string text = buf.str();
  Manifest m;
  m.path = path;
  std::vector<std::pair<std::string, std::string>> paths;  // each dependency's `path`
  Reader reader(text);
  Entries entries = reader.run();
  if (reader.error()) return syntax_problem(path, text, *reader.error());
  // A value of the wrong type, as cargo's deserializer words it.
  for (const auto& [k, v] : entries) {
    // Strings pass, and so does `edition.workspace = true`, whose key has three parts.
    if (k.size() != 2 || k[0] != "package" || v.is_string || v.is_table) continue;
    const char* expected = k[1] == "edition" ? "a string or workspace"
                           : k[1] == "name"  ? "a string"
                           : k[1] == "version" ? "SemVer version" : nullptr;
    if (!expected) continue;
    // The type is told from the spelling: `2021` is an integer, `1.0` a floating point number. The
    // order counts, as the test for a floating point number must see the point or exponent before
    // the integer test.
    std::string kind = v.is_array ? "sequence"
                       : v.text == "true" || v.text == "false" ? "boolean `" + v.text + "`"
                       : v.text.find_first_of(".eE") != std::string::npos && v.text.find_first_not_of("0123456789.eE+-_") == std::string::npos
                           ? "floating point `" + v.text + "`"
                       : v.text.find_first_not_of("0123456789+-_") == std::string::npos ? "integer `" + v.text + "`"
                                                                                        : std::string();
    // A spelling that fits none of these types is let through without a message.
    if (kind.empty()) continue;
    std::size_t hi = v.hi;
    while (hi > v.lo && (text[hi - 1] == ' ' || text[hi - 1] == '\t' || text[hi - 1] == '\r')) --hi;
    return syntax_problem(path, text, {v.lo, hi, "invalid type: " + kind + ", expected " + expected});
  }
  bool has_package = false, has_name = false;
  std::optional<std::string> edition;
  std::string section;  // a table that a virtual manifest may not have
  for (const auto& [k, v] : entries) {
    // A header or a line without a name has no parts, and the tests below read `k[0]`.
    if (k.empty()) continue;
    // The header alone is enough, so an empty `[package]` counts as a package and is then refused
    // for its missing name.
    if (k[0] == "package") has_package = true;
    if (k.size() == 2 && k[0] == "package" && k[1] == "name") has_name = true;
    if (k.size() == 2 && k[0] == "package" && k[1] == "version" && v.is_string) m.version = v.text;
    if (k.size() == 2 && k[0] == "package" && k[1] == "edition" && v.is_string) edition = v.text;
    static const char* const package_only[] = {"dependencies", "dev-dependencies", "build-dependencies", "lib",
                                               "bin", "example", "test", "bench", "features", "target"};
    // Keeps the first such table in the order of the document, which is the one the message names.
    for (const char* t : package_only) {
      if (section.empty() && k[0] == t) section = t;
    }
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
      // The entry is made even for `a = []`, so a feature that enables nothing is still known by
      // name.
      std::vector<std::string>& list = m.features[k[1]];
      for (const Value& item : v.items) list.push_back(item.text);
    }
    if (k.size() == 2 && k[1] == "path" &&
        (k[0] == "lib" || k[0] == "bin" || k[0] == "test" || k[0] == "example" || k[0] == "bench")) {
      m.target_paths.push_back(v.text);
    }
    note_dependency(k, v, m, paths);
    // The same offset as in `note_dependency`: two more parts stand in front under `[target.…]`.
    std::size_t at = k.size() > 2 && k[0] == "target" ? 2 : 0;
    // Both spellings of dev-dependencies begin with `dev` and are left out, because they may loop
    // back to the package without making a build cycle.
    if (k.size() == at + 3 && is_dependency_table(k[at]) && k[at].rfind("dev", 0) != 0) {
      if (k[at + 2] == "path") m.build_order_paths.emplace_back(k[at + 1], v.text);
      if (k[at + 2] == "workspace" && v.text == "true") m.build_order_inherited.push_back(k[at + 1]);
    }
  }
  // What cargo refuses in what the TOML says, as it words it.
  auto refused = [&](std::vector<std::string> causes) {
    // The causes follow the heading in the order given, each in a paragraph of its own.
    std::string message = "failed to parse manifest at `" + std::filesystem::absolute(path).lexically_normal().string() + "`";
    for (const std::string& c : causes) message += "\n\nCaused by:\n  " + c;
    return ManifestProblem{{message}};
  };
  if (has_package && !has_name) return refused({"missing field `package.name`"});
  // Checked on the text as written, since `m.edition` has already turned an unknown edition into
  // 2015.
  if (edition && *edition != "2015" && *edition != "2018" && *edition != "2021" && *edition != "2024") {
    return refused({"failed to parse the `edition` key", "supported edition values are `2015`, `2018`, `2021`, or `2024`, but `" + *edition + "` is unknown"});
  }
  if (!has_package && !section.empty()) {
    return refused({"this virtual manifest specifies a `" + section + "` section, which is not allowed"});
  }
  if (!has_package && !m.is_workspace) {
    return refused({"manifest is missing either a `[package]` or a `[workspace]`"});
  }
  // The dependency's own path: under its name, or under a name that renames it.
  for (const auto& [name, path] : paths) {
    m.path_dependencies.push_back(path);
    // Compared with the names as the manifest spells them, dashes included. For `mydoc = { package
    // = "quillet", path = "../q" }` the name is `mydoc`, and `quillet_path` becomes `../q`; the
    // last match wins.
    bool renamed = std::find(m.quillet_renames.begin(), m.quillet_renames.end(), name) != m.quillet_renames.end();
    if (name == "quillet" || renamed) m.quillet_path = path;
  }
  return m;
}

namespace {

// A rustflags value: an array of flags, or one string split at spaces.
std::vector<std::string> flags_of(const Value& v) {
  std::vector<std::string> out;
  if (v.is_array) {
    for (const Value& item : v.items) out.push_back(item.text);
    return out;
  }
  std::string word;
  // The added space ends the last word, so no separate step is needed after the loop.
  for (char c : v.text + " ") {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) out.push_back(std::move(word));
      // A string that was moved from has no specified content, so it is cleared before the next
      // word.
      word.clear();
    } else {
      word += c;
    }
  }
  return out;
}

void join(std::optional<std::vector<std::string>>& into, std::vector<std::string> more) {
  // Creates the list even when there are no flags to add, which keeps a setting that is present
  // but empty apart from one that is absent.
  if (!into) into.emplace();
  into->insert(into->end(), more.begin(), more.end());
}

}  // namespace

// Collects the configuration files from `dir` up to the root, then the one in Cargo's home, and
// merges them. Single values are replaced by nearer files, while flags add up: with `-A` in a
// parent folder and `-B` in `dir`, the list is `-A`, `-B`.
CargoConfig cargo_config(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> files;  // nearest first
  for (fs::path d = fs::absolute(dir, ec);; d = d.parent_path()) {
    for (const char* name : {".cargo/config.toml", ".cargo/config"}) {
      if (fs::is_regular_file(d / name, ec)) {
        files.push_back(d / name);
        // One file per folder: `config.toml` hides a `config` beside it.
        break;
      }
    }
    // The root directory is its own parent, so without this test the climb would not end.
    if (!d.has_parent_path() || d.parent_path() == d) break;
  }
  const char* cargo_home = std::getenv("CARGO_HOME");
  const char* home = std::getenv("HOME");
  // A `CARGO_HOME` that is set but empty counts as unset; with neither variable, the path stays
  // empty.
  fs::path home_dir = cargo_home && *cargo_home ? fs::path(cargo_home) : home ? fs::path(home) / ".cargo" : fs::path();
  for (const char* name : {"config.toml", "config"}) {
    fs::path f = home_dir / name;
    // Without the test for an empty home, the bare file name would be looked up in the current
    // directory.
    if (!home_dir.empty() && fs::is_regular_file(f, ec)) {
      // When `dir` lies below the home folder, the climb may have found this file already; listing
      // it twice would repeat its flags.
      if (std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
      break;
    }
  }
  CargoConfig c;
  // The farthest first, so that a nearer file overrides and joins last.
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    std::ifstream in(*it, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    Reader reader(text);
    Entries entries = reader.run();
    // A file with a syntax error contributes nothing, not even the entries before the error.
    if (reader.error()) continue;
    for (const auto& [k, v] : entries) {
      if (k.size() == 2 && k[0] == "build" && k[1] == "target" && v.is_string) c.target = v.text;
      if (k.size() == 2 && k[0] == "build" && k[1] == "rustc" && v.is_string) c.rustc = v.text;
      if (k.size() == 2 && k[0] == "build" && k[1] == "rustflags") join(c.build_rustflags, flags_of(v));
      if (k.size() == 3 && k[0] == "target" && k[2] == "rustflags") {
        const std::string& which = k[1];
        auto at = std::find_if(c.target_rustflags.begin(), c.target_rustflags.end(),
                               [&which](const auto& e) { return e.first == which; });
        // A new target goes at the end, in the order first met. `insert` returns its position, so
        // the lines below append the flags the same way for new and known targets.
        if (at == c.target_rustflags.end()) at = c.target_rustflags.insert(at, {which, {}});
        std::vector<std::string> more = flags_of(v);
        at->second.insert(at->second.end(), more.begin(), more.end());
      }
    }
  }
  return c;
}

std::optional<std::filesystem::path> nearest_manifest(std::filesystem::path dir) {
  std::error_code ec;
  // Made absolute first, because a relative path such as `src` would run out of parents before
  // reaching the folders above it.
  dir = std::filesystem::absolute(dir, ec);
  for (;;) {
    std::filesystem::path candidate = dir / "Cargo.toml";
    // The starting folder is tested before its parents, so its own manifest comes first.
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
    dir = dir.parent_path();
  }
}

int crate_edition(const Manifest& m) {
  if (!m.edition_from_workspace) return m.edition;
  // A workspace root that is also a package finds the edition in its own manifest.
  if (m.workspace_edition) return *m.workspace_edition;
  // The workspace root is the nearest manifest above with a [workspace].
  std::filesystem::path dir = m.path.parent_path();
  while (dir.has_parent_path() && dir.parent_path() != dir) {
    // Goes up before searching, so the crate's own manifest is not found again. From
    // `/w/crates/a`, the search starts in `/w/crates` and can find `/w/Cargo.toml`.
    dir = dir.parent_path();
    std::optional<std::filesystem::path> p = nearest_manifest(dir);
    if (!p) break;
    auto root = read_manifest(*p);
    // Manifests that cannot be read or have no `[workspace]` are passed over. The first workspace
    // found decides, with 2015 if it names no edition.
    if (root && root->is_workspace) return root->workspace_edition.value_or(2015);
    // Continues from the folder where the manifest was found, so that the next turn looks above it
    // instead of reading it again.
    dir = p->parent_path();
  }
  return 2015;
}

}  // namespace quillet::cli
