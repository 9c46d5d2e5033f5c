#include "find/crate.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

namespace quillet::cli {
namespace fs = std::filesystem;

void rust_files(const fs::path& dir, const fs::path& base, std::vector<fs::path>& found) {
  std::error_code ec;
  if (fs::is_regular_file(dir, ec)) {
    found.push_back(base.empty() ? dir : fs::relative(dir, base, ec));
    return;
  }
  if (!fs::is_directory(dir, ec)) return;
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (it->is_directory(ec)) {
      std::string name = p.filename().string();
      // Build output, hidden directories, and other packages (a directory
      // with a Cargo.toml of its own).
      if (name == "target" || (!name.empty() && name[0] == '.') || fs::is_regular_file(p / "Cargo.toml", ec)) {
        it.disable_recursion_pending();
      }
      continue;
    }
    if (p.extension() == ".rs" && it->is_regular_file(ec)) found.push_back(base.empty() ? p : fs::relative(p, base, ec));
  }
}

std::vector<fs::path> target_roots(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> found;
  auto file = [&](const fs::path& rel) {
    if (fs::is_regular_file(dir / rel, ec)) found.push_back(rel);
  };
  file("build.rs");
  file("src/lib.rs");
  file("src/main.rs");
  for (const char* folder : {"src/bin", "tests", "examples", "benches"}) {
    for (fs::directory_iterator it(dir / folder, ec), end; !ec && it != end; it.increment(ec)) {
      fs::path name = it->path().filename();
      if (it->is_directory(ec)) {
        file(fs::path(folder) / name / "main.rs");
      } else if (name.extension() == ".rs" && it->is_regular_file(ec)) {
        found.push_back(fs::path(folder) / name);
      }
    }
    ec.clear();
  }
  std::sort(found.begin(), found.end());
  return found;
}

namespace {

// One path component against a glob pattern, as the `glob` crate that cargo
// uses matches it: `*`, `?`, `[abc]`, `[a-z]` and `[!…]`; a leading dot needs
// no literal dot. Iterative, with one point to come back to for `*`.
bool component_matches(std::string_view pat, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, star_n = 0;
  auto one = [&](std::size_t& pp, char c) {  // the class or char at `pp` against `c`; moves `pp` past it
    if (pat[pp] == '?') return ++pp, true;
    if (pat[pp] == '[') {
      std::size_t close = pat.find(']', pp + 2);
      if (close != std::string_view::npos) {
        std::size_t i = pp + 1;
        bool negate = pat[i] == '!';
        if (negate) ++i;
        bool hit = false;
        for (; i < close; ++i) {
          if (i + 2 < close && pat[i + 1] == '-') {
            hit |= pat[i] <= c && c <= pat[i + 2];
            i += 2;
          } else {
            hit |= pat[i] == c;
          }
        }
        pp = close + 1;
        return hit != negate;
      }
    }
    return pat[pp++] == c;
  };
  while (n < name.size()) {
    std::size_t at = p;
    if (p < pat.size() && pat[p] == '*') {
      star = ++p;
      star_n = n;
      continue;
    }
    if (p < pat.size() && one(at, name[n])) {
      p = at;
      ++n;
      continue;
    }
    if (star == std::string_view::npos) return false;
    p = star;
    n = ++star_n;
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

bool has_glob(std::string_view s) { return s.find_first_of("*?[") != std::string_view::npos; }

// The directories that `[workspace] members` entry `member` names, relative
// to `root`: itself, or what its glob matches (`**` any depth of folders).
std::vector<fs::path> member_dirs(const fs::path& root, const std::string& member) {
  if (!has_glob(member)) return {fs::path(member)};
  std::vector<fs::path> found{fs::path()};
  std::error_code ec;
  for (const fs::path& part : fs::path(member).lexically_normal()) {
    std::string pat = part.string();
    if (pat.empty()) continue;
    std::vector<fs::path> next;
    if (!has_glob(pat)) {
      for (const fs::path& f : found) {
        if (fs::is_directory(root / f / part, ec)) next.push_back(f / part);
      }
    } else {
      for (const fs::path& f : found) {
        if (pat == "**") next.push_back(f);
        fs::path dir = root / f;
        auto each = [&](auto it) {
          for (decltype(it) end; !ec && it != end; it.increment(ec)) {
            if (!it->is_directory(ec)) continue;
            fs::path rel = it->path().lexically_relative(root);
            if (pat == "**" || component_matches(pat, it->path().filename().string())) next.push_back(rel);
          }
          ec.clear();
        };
        if (pat == "**") {
          each(fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec));
        } else {
          each(fs::directory_iterator(dir, ec));
        }
      }
    }
    found = std::move(next);
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

class SourceFinder {
 public:
  explicit SourceFinder(bool roots) : roots_(roots) {}

  Sources run(const std::vector<std::string>& args) {
    if (args.empty()) {
      std::error_code ec;
      fs::path cwd = fs::current_path(ec);
      std::optional<fs::path> m = nearest_manifest(cwd);
      if (!m) {
        out_.problems.push_back({"no file given, and no Cargo.toml in `" + cwd.string() + "` or above"});
      } else {
        whole_crate(*m, fs::relative(m->parent_path(), cwd, ec));
      }
    }
    for (const std::string& arg : args) {
      std::error_code ec;
      if (arg != "-" && fs::is_directory(arg, ec)) {
        std::optional<fs::path> m = nearest_manifest(arg);
        if (!m) {
          out_.problems.push_back({"no Cargo.toml in `" + arg + "` or above"});
          continue;
        }
        // Names as the user wrote the directory, so that they can be opened.
        fs::path root = m->parent_path();
        fs::path shown = (fs::path(arg) / fs::relative(root, fs::absolute(arg, ec), ec)).lexically_normal();
        whole_crate(*m, shown);
      } else {
        std::optional<fs::path> m = arg == "-" ? nearest_manifest(fs::current_path(ec))
                                               : nearest_manifest(fs::absolute(arg, ec).parent_path());
        // A target's root under tests/ or benches/ (cargo quillet's) is built with `--test`.
        bool test = false;
        if (roots_ && m && arg != "-") {
          fs::path rel = fs::absolute(arg, ec).lexically_normal().lexically_relative(m->parent_path());
          std::string top = rel.begin() == rel.end() ? std::string() : rel.begin()->string();
          test = top == "tests" || top == "benches";
        }
        out_.files.push_back({arg, arg == "-" ? "<stdin>" : arg, crate_of(m), roots_, test});
      }
    }
    if (!stopped_) check_cycles();
    return std::move(out_);
  }

 private:
  // The crate of `manifest`, read once. When cargo refuses the manifest of
  // a crate it would build (`whole`), nothing is read, as cargo builds
  // nothing; a member's refusal comes with the workspace `ws` that lists it.
  std::size_t crate_of(const std::optional<fs::path>& manifest, bool whole = false, const fs::path& ws = {}) {
    std::string key = manifest ? fs::weakly_canonical(*manifest).string() : std::string();
    auto [known, fresh] = index_.emplace(key, out_.crates.size());
    if (!fresh) return known->second;
    Crate c;
    if (manifest) {
      auto read = read_manifest(*manifest);
      if (read) {
        c.edition = crate_edition(*read);
        c.manifest = std::move(*read);
      } else if (!whole) {
        out_.problems.push_back(read.problem());
      } else if (ws.empty()) {
        fatal(read.problem().message);
      } else {
        std::error_code ec;
        std::string member = "failed to load manifest for workspace member `" +
                             fs::absolute(manifest->parent_path(), ec).lexically_normal().string() +
                             "`\nreferenced by workspace at `" +
                             (fs::absolute(ws, ec).lexically_normal() / "Cargo.toml").string() + "`";
        if (read.problem().syntax) {
          // Two errors, as cargo prints them: no blank line between.
          fatal(read.problem().message + "\nerror: " + member);
        } else {
          fatal(member + "\n\nCaused by:\n  " + read.problem().message);
        }
      }
    }
    out_.crates.push_back(std::move(c));
    return out_.crates.size() - 1;
  }

  // `shown` is the crate's root as diagnostics name it. `workspace` is the
  // root of the workspace being walked, if any, and its manifest.
  void whole_crate(const fs::path& manifest, const fs::path& shown, const fs::path& workspace = {},
                   const Manifest* ws = nullptr) {
    if (stopped_) return;
    std::size_t index = crate_of(manifest, true, workspace);
    if (stopped_) return;
    if (ws == nullptr && out_.crates[index].manifest && !out_.crates[index].manifest->is_workspace) {
      if (std::optional<std::string> refused = not_a_member(*out_.crates[index].manifest)) return fatal(*refused);
    }
    if (member_.size() <= index) member_.resize(index + 1, 0);
    member_[index] = 1;
    if (visited(index)) return;
    fs::path root = manifest.parent_path();
    std::vector<fs::path> roots = target_roots(root);
    if (const std::optional<Manifest>& m = out_.crates[index].manifest) {
      // Targets the manifest places itself, as cargo adds them to the ones it finds.
      std::error_code ec;
      for (const std::string& p : m->target_paths) {
        fs::path rel = fs::path(p).lexically_normal();
        if (fs::is_regular_file(root / rel, ec) && std::find(roots.begin(), roots.end(), rel) == roots.end()) {
          roots.push_back(rel);
        }
      }
    }
    for (const fs::path& rel : roots) {
      std::string top = rel.begin() == rel.end() ? std::string() : rel.begin()->string();
      out_.files.push_back({(root / rel).string(), (shown / rel).lexically_normal().string(), index, true,
                            top == "tests" || top == "benches"});
    }
    if (!out_.crates[index].manifest) return;
    // A copy: the walk below adds crates, which moves the ones found so far.
    const Manifest m = *out_.crates[index].manifest;
    if (m.is_workspace) {
      members(m, root, shown);
      path_members(m, root, shown, root, &m);
    } else if (ws != nullptr) {
      path_members(m, root, shown, workspace, ws);
    }
  }

  bool visited(std::size_t index) {
    if (done_.size() <= index) done_.resize(index + 1, 0);
    if (done_[index]) return true;
    done_[index] = 1;
    return false;
  }

  // Whether cargo leaves the package at `dir` (absolute, normal) out of the
  // workspace at `workspace`: under an `exclude` path, and under no path
  // that `members` lists as written (a listing wins over an exclusion).
  static bool excluded(const Manifest& ws, const fs::path& workspace, const fs::path& dir) {
    std::error_code ec;
    fs::path top = fs::absolute(workspace, ec).lexically_normal();
    auto under = [&](const std::string& prefix) {
      fs::path rel = dir.lexically_relative((top / prefix).lexically_normal());
      return !rel.empty() && *rel.begin() != "..";
    };
    return std::any_of(ws.excludes.begin(), ws.excludes.end(), under) &&
           std::none_of(ws.members.begin(), ws.members.end(), under);
  }

  // `[workspace] members`: paths, or glob patterns over them. A listed
  // folder without a Cargo.toml is cargo's error, and so is a
  // `default-members` entry that names no member.
  void members(const Manifest& m, const fs::path& root, const fs::path& shown) {
    std::error_code ec;
    fs::path top = fs::absolute(root, ec).lexically_normal();
    fs::path ws_manifest = top / "Cargo.toml";
    for (const std::string& member : m.members) {
      for (const fs::path& d : member_dirs(root, member)) {
        if (d.empty() || d == ".") continue;
        fs::path dir = (top / d).lexically_normal();
        if (excluded(m, root, dir)) continue;
        fs::path cargo = root / d / "Cargo.toml";
        if (!fs::is_regular_file(cargo, ec)) {
          std::string via = has_glob(member) ? "via `" + member + "` " : "";
          return fatal("failed to load manifest for workspace member `" + dir.string() + "`\nreferenced " + via +
                       "by workspace at `" + ws_manifest.string() + "`\n\nCaused by:\n  failed to read `" +
                       (dir / "Cargo.toml").string() + "`\n\nCaused by:\n  No such file or directory (os error 2)");
        }
        whole_crate(cargo, (shown / d).lexically_normal(), root, &m);
      }
    }
    for (const std::string& member : m.default_members) {
      for (const fs::path& d : member_dirs(root, member)) {
        fs::path dir = (top / d).lexically_normal();
        std::string key = fs::weakly_canonical(dir / "Cargo.toml", ec).string();
        auto it = index_.find(key);
        if (it == index_.end() || !member_[it->second]) {
          return fatal("package `" + dir.string() + "` is listed in default-members but is not a member\nfor workspace at `" +
                       ws_manifest.string() + "`.");
        }
      }
    }
  }

  // Cargo's resolver refuses the whole graph: nothing is read.
  void check_cycles() {
    std::vector<fs::path> manifests;
    for (std::size_t c = 0; c < out_.crates.size(); ++c) {
      const std::optional<Manifest>& m = out_.crates[c].manifest;
      if (c < done_.size() && done_[c] && m && !m->package.empty()) manifests.push_back(m->path);
    }
    if (std::optional<std::string> cycle = path_dependency_cycle(manifests)) fatal(*cycle);
  }

  // A package under a workspace's folder (the nearest manifest above with a
  // `[workspace]` that does not exclude it) that is none of its members:
  // cargo refuses to build it, in these words.
  std::optional<std::string> not_a_member(const Manifest& package) {
    std::error_code ec;
    fs::path dir = fs::absolute(package.path, ec).lexically_normal().parent_path();
    for (fs::path up = dir.parent_path(); up.has_relative_path(); up = up.parent_path()) {
      std::optional<fs::path> found = nearest_manifest(up);
      if (!found) return std::nullopt;
      up = found->parent_path();
      auto ws = read_manifest(*found);
      if (ws && ws->is_workspace && !excluded(*ws, up, dir)) {
        SourceFinder walk(false);
        walk.whole_crate(*found, up);
        auto it = walk.index_.find(fs::weakly_canonical(package.path, ec).string());
        if (walk.stopped_ || (it != walk.index_.end() && walk.member_[it->second])) return std::nullopt;
        fs::path ws_manifest = up / "Cargo.toml";
        return "current package believes it's in a workspace when it's not:\ncurrent:   " +
               (dir / "Cargo.toml").string() + "\nworkspace: " + ws_manifest.string() +
               "\n\nthis may be fixable by adding `" + dir.lexically_relative(up).string() +
               "` to the `workspace.members` array of the manifest located at: " + ws_manifest.string() +
               "\nAlternatively, to keep it out of the workspace, add the package to the `workspace.exclude` "
               "array, or add an empty `[workspace]` table to the package's manifest.";
      }
      if (!up.has_relative_path()) break;
    }
    return std::nullopt;
  }

  // A workspace that cargo refuses: no file of it is read.
  void fatal(std::string message) {
    out_.problems.push_back({std::move(message)});
    out_.files.clear();
    stopped_ = true;
  }

  // A member's path dependencies that lie inside the workspace's directory
  // are members too, as cargo makes them, unless excluded: transitively.
  // One taken with `workspace = true` has the path the workspace gives it.
  void path_members(const Manifest& m, const fs::path& root, const fs::path& shown, const fs::path& workspace,
                    const Manifest* ws) {
    std::error_code ec;
    fs::path top = fs::absolute(workspace, ec).lexically_normal();
    fs::path here = fs::absolute(root, ec).lexically_normal();
    std::vector<fs::path> deps;  // absolute
    for (const std::string& dep : m.path_dependencies) deps.push_back((here / dep).lexically_normal());
    for (const std::string& name : m.inherited_dependencies) {
      auto it = ws->workspace_dependency_paths.find(name);
      if (it != ws->workspace_dependency_paths.end()) deps.push_back((top / it->second).lexically_normal());
    }
    for (fs::path dir : deps) {
      if (!dir.has_filename()) dir = dir.parent_path();
      fs::path inside = dir.lexically_relative(top);
      if (inside.empty() || *inside.begin() == ".." || excluded(*ws, top, dir)) continue;
      fs::path cargo = dir / "Cargo.toml";
      fs::path name = (shown / dir.lexically_relative(here)).lexically_normal();
      if (fs::is_regular_file(cargo, ec)) whole_crate(cargo, name, workspace, ws);
    }
  }

  bool roots_;
  Sources out_;
  std::unordered_map<std::string, std::size_t> index_;  // a manifest's canonical path to its crate
  std::vector<char> done_;
  std::vector<char> member_;  // by crate: read as a package of the workspace
  bool stopped_ = false;
};

}  // namespace

// The paths that `m`'s dependencies taken with `workspace = true` have in
// the `[workspace.dependencies]` of its workspace: `m`'s own, or the
// nearest manifest above it with a `[workspace]`.
static void inherited_paths(const Manifest& m, std::vector<std::pair<std::string, fs::path>>& out) {
  std::optional<fs::path> at = m.path;
  while (at) {
    auto root = *at == m.path ? Fallible<Manifest, ManifestProblem>(m) : read_manifest(*at);
    if (root && root->is_workspace) {
      for (const std::string& name : m.build_order_inherited) {
        auto it = root->workspace_dependency_paths.find(name);
        if (it != root->workspace_dependency_paths.end()) out.emplace_back(name, at->parent_path() / it->second);
      }
      return;
    }
    fs::path up = at->parent_path().parent_path();
    if (up == at->parent_path()) return;
    at = nearest_manifest(up);
  }
}

// The walk follows every package the given ones reach, inside the workspace
// or not, with an explicit stack.
std::optional<std::string> path_dependency_cycle(const std::vector<fs::path>& manifests) {
  struct Node {
    std::string dir;  // canonical
    std::optional<Manifest> manifest;
    std::vector<std::pair<std::string, std::size_t>> deps;  // name, node
    int state = 0;  // 0 new, 1 on the stack, 2 done
  };
  std::vector<Node> nodes;
  std::unordered_map<std::string, std::size_t> by_dir;
  std::error_code ec;
  auto node = [&](const fs::path& dir) {
    std::string key = fs::weakly_canonical(dir, ec).string();
    auto [it, fresh] = by_dir.emplace(key, nodes.size());
    if (fresh) {
      Node n;
      n.dir = key;
      auto read = read_manifest(fs::path(key) / "Cargo.toml");
      if (read) n.manifest = std::move(*read);
      nodes.push_back(std::move(n));
    }
    return it->second;
  };
  std::vector<std::size_t> starts;
  for (const fs::path& m : manifests) starts.push_back(node(m.parent_path()));
  auto label = [&](std::size_t i) {
    const Manifest& m = *nodes[i].manifest;
    return "package `" + m.package + " v" + m.version + " (" + nodes[i].dir + ")`";
  };
  for (std::size_t start : starts) {
    std::vector<std::pair<std::size_t, std::size_t>> stack{{start, 0}};  // node, next dependency
    while (!stack.empty()) {
      auto& [at, next] = stack.back();
      if (next == 0 && nodes[at].state == 0) {
        nodes[at].state = 1;
        // A copy: reading a dependency adds nodes, which moves them.
        std::vector<std::pair<std::string, fs::path>> paths;
        if (const std::optional<Manifest>& m = nodes[at].manifest) {
          for (const auto& [name, path] : m->build_order_paths) paths.emplace_back(name, fs::path(nodes[at].dir) / path);
          if (!m->build_order_inherited.empty()) inherited_paths(*m, paths);
        }
        for (const auto& [name, path] : paths) {
          std::size_t d = node(path);
          nodes[at].deps.emplace_back(name, d);
        }
      }
      if (next == nodes[at].deps.size()) {
        nodes[at].state = 2;
        stack.pop_back();
        continue;
      }
      auto [name, d] = nodes[at].deps[next++];
      if (nodes[d].state == 1 && nodes[d].manifest) {
        // Back to `d`: the cycle is the stack from it, read backwards.
        std::string text = "cyclic package dependency: " + label(d) + " depends on itself. Cycle:\n" + label(d);
        std::size_t k = stack.size();
        std::string via = name;
        while (k-- > 0) {
          std::size_t from = stack[k].first;
          text += "\n    ... which satisfies path dependency `" + via + "` of " + label(from);
          if (from == d) break;
          via = nodes[stack[k - 1].first].deps[stack[k - 1].second - 1].first;
        }
        return text;
      }
      if (nodes[d].state == 0) stack.emplace_back(d, 0);
    }
  }
  return std::nullopt;
}

Sources find_sources(const std::vector<std::string>& args, bool roots) { return SourceFinder(roots).run(args); }

}  // namespace quillet::cli
