/*
 * Turns command line arguments into the list of source files to read, each tied to the crate it
 * belongs to. A directory is resolved to its nearest manifest, whose targets are listed before the
 * walk goes on to workspace members and path dependencies, recursively. The crates found so far
 * and the set of those already walked are shared by the whole run, so overlapping arguments and
 * cyclic dependencies add a crate only once. What cannot be resolved or read is recorded as a
 * problem and the search carries on.
 */
#include "crate.h"

#include <algorithm>
#include <filesystem>

namespace quillet::cli {
namespace fs = std::filesystem;

void rust_files(const fs::path& dir, const fs::path& base, std::vector<fs::path>& found) {
  std::error_code ec;
  if (fs::is_regular_file(dir, ec)) {
    // A file given directly is taken whatever its extension; the `.rs` test applies only to files
    // met during the walk.
    found.push_back(base.empty() ? dir : fs::relative(dir, base, ec));
    return;
  }
  if (!fs::is_directory(dir, ec)) return;
  // `increment` sets `ec` afresh, so a failed check in the body affects just that entry, while a
  // failure to advance ends the walk with what was found. The order is that of the file system;
  // nothing is sorted here.
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (it->is_directory(ec)) {
      std::string name = p.filename().string();
      // Build output, hidden directories, and other packages (a directory
      // with a Cargo.toml of its own).
      if (name == "target" || (!name.empty() && name[0] == '.') || fs::is_regular_file(p / "Cargo.toml", ec)) {
        // The entry itself is still visited, only not descended into. `dir` is never tested this
        // way, so its own Cargo.toml does not stop the walk.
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
    // A missing folder sets `ec` at once and counts as having no targets. In `tests`, `a.rs` and
    // `b/main.rs` are roots, while `b/mod.rs` is not.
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
  // Directory iteration has no fixed order, so sorting keeps the output the same from run to run.
  std::sort(found.begin(), found.end());
  return found;
}

namespace {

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
        // For the argument `app/src` with the manifest in `app`, the relative part is `..`, and
        // `app/src/..` normalizes to `app/`, giving names like `app/src/lib.rs`.
        fs::path shown = (fs::path(arg) / fs::relative(root, fs::absolute(arg, ec), ec)).lexically_normal();
        whole_crate(*m, shown);
      } else {
        std::optional<fs::path> m = arg == "-" ? nearest_manifest(fs::current_path(ec))
                                               : nearest_manifest(fs::absolute(arg, ec).parent_path());
        // Anything that is not a directory is listed without checking that it exists. Standard
        // input is given the crate of the current directory.
        out_.files.push_back({arg, arg == "-" ? "<stdin>" : arg, crate_of(m), roots_});
      }
    }
    // The result is moved out, so a finder serves for a single run.
    return std::move(out_);
  }

 private:
  std::size_t crate_of(const std::optional<fs::path>& manifest) {
    // The canonical path makes different spellings of one manifest share a crate. Files outside
    // any crate share the entry with the empty key.
    fs::path key = manifest ? fs::weakly_canonical(*manifest) : fs::path();
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == key) return i;
    }
    Crate c;
    if (manifest) {
      Fallible<Manifest> read = read_manifest(*manifest);
      if (read) {
        c.edition = crate_edition(*read);
        c.manifest = std::move(*read);
      } else {
        // A manifest that fails to read still gets a crate, with the default edition, so file
        // indexes stay valid and the problem is reported once.
        out_.problems.push_back(read.problem());
      }
    }
    keys_.push_back(key);
    out_.crates.push_back(std::move(c));
    return out_.crates.size() - 1;
  }

  // `shown` is the crate's root as diagnostics name it. `workspace` is the
  // root of the workspace being walked, if any, and its manifest.
  void whole_crate(const fs::path& manifest, const fs::path& shown, const fs::path& workspace = {},
                   const Manifest* ws = nullptr) {
    std::size_t index = crate_of(manifest);
    // Must come before any recursion: two crates that depend on each other by path would otherwise
    // walk forever.
    if (visited(index)) return;
    fs::path root = manifest.parent_path();
    std::vector<fs::path> roots = target_roots(root);
    if (const std::optional<Manifest>& m = out_.crates[index].manifest) {
      // Targets the manifest places itself, as cargo adds them to the ones it finds.
      std::error_code ec;
      for (const std::string& p : m->target_paths) {
        // Normalizing lets `./src/lib.rs` match the `src/lib.rs` already found, so that the root
        // is not listed twice.
        fs::path rel = fs::path(p).lexically_normal();
        if (fs::is_regular_file(root / rel, ec) && std::find(roots.begin(), roots.end(), rel) == roots.end()) {
          roots.push_back(rel);
        }
      }
    }
    for (const fs::path& rel : roots) {
      out_.files.push_back({(root / rel).string(), (shown / rel).lexically_normal().string(), index, true});
    }
    // With an unreadable manifest the conventional roots above are still listed, but there are no
    // members or dependencies to follow.
    if (!out_.crates[index].manifest) return;
    // A copy: the walk below adds crates, which moves the ones found so far.
    const Manifest m = *out_.crates[index].manifest;
    // A workspace root passes itself down as the workspace; a member hands on the one it was
    // reached from. The pointer to the local copy stays valid because the recursion ends before
    // this call returns.
    if (m.is_workspace) {
      members(m, root, shown);
      path_members(m, root, shown, root, &m);
    } else if (ws != nullptr) {
      path_members(m, root, shown, workspace, ws);
    }
  }

  // Also marks the crate, so only the first call for an index returns false. Being known through a
  // file argument does not count as walked.
  bool visited(std::size_t index) {
    if (std::find(done_.begin(), done_.end(), index) != done_.end()) return true;
    done_.push_back(index);
    return false;
  }

  // Whether `dir` (absolute, normal) lies under one of the `exclude` paths
  // of the workspace at `workspace`.
  static bool excluded(const Manifest& ws, const fs::path& workspace, const fs::path& dir) {
    std::error_code ec;
    fs::path top = fs::absolute(workspace, ec);
    for (const std::string& e : ws.excludes) {
      fs::path rel = dir.lexically_relative((top / e).lexically_normal());
      // With `vendor` excluded in `/w`, `/w/vendor/x` gives `x` and is excluded, while `/w/app`
      // gives `../app` and is not. The excluded directory itself gives `.` and is excluded too.
      if (!rel.empty() && *rel.begin() != "..") return true;
    }
    return false;
  }

  // `[workspace] members`: paths, or a directory followed by `/*`.
  void members(const Manifest& m, const fs::path& root, const fs::path& shown) {
    std::error_code ec;
    for (const std::string& member : m.members) {
      std::vector<fs::path> dirs;
      if (member.size() >= 2 && member.compare(member.size() - 2, 2, "/*") == 0) {
        fs::path parent = root / member.substr(0, member.size() - 2);
        for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
          // Kept relative to the root, since each entry is joined both to the real root and to the
          // name shown to the user.
          if (it->is_directory(ec)) dirs.push_back(fs::relative(it->path(), root, ec));
        }
        std::sort(dirs.begin(), dirs.end());
      } else {
        dirs.emplace_back(member);
      }
      for (const fs::path& d : dirs) {
        // `.` is the root package, which the caller has already listed.
        if (d.empty() || d == ".") continue;
        if (excluded(m, root, (fs::absolute(root, ec) / d).lexically_normal())) continue;
        fs::path cargo = root / d / "Cargo.toml";
        if (fs::is_regular_file(cargo, ec)) whole_crate(cargo, (shown / d).lexically_normal(), root, &m);
      }
    }
  }

  // A member's path dependencies that lie inside the workspace's directory
  // are members too, as cargo makes them, unless excluded: transitively.
  void path_members(const Manifest& m, const fs::path& root, const fs::path& shown, const fs::path& workspace,
                    const Manifest* ws) {
    std::error_code ec;
    fs::path top = fs::absolute(workspace, ec).lexically_normal();
    for (const std::string& dep : m.path_dependencies) {
      fs::path dir = (fs::absolute(root, ec) / dep).lexically_normal();
      // A dependency written as `../util/` normalizes with a trailing slash and so an empty file
      // name; dropping it gives the same path as `../util`.
      if (!dir.has_filename()) dir = dir.parent_path();
      fs::path inside = dir.lexically_relative(top);
      // With the workspace at `/w` and the crate in `/w/app`, `../util` becomes `util` and is
      // followed, while `../../other` becomes `../other` and is left out.
      if (inside.empty() || *inside.begin() == ".." || excluded(*ws, top, dir)) continue;
      fs::path cargo = dir / "Cargo.toml";
      if (fs::is_regular_file(cargo, ec)) whole_crate(cargo, (shown / dep).lexically_normal(), workspace, ws);
    }
  }

  bool roots_;
  Sources out_;
  // `keys_[i]` is the manifest path of `out_.crates[i]`, so the two must grow together. `done_`
  // holds indexes into the same list.
  std::vector<fs::path> keys_;
  std::vector<std::size_t> done_;
};

}  // namespace

Sources find_sources(const std::vector<std::string>& args, bool roots) { return SourceFinder(roots).run(args); }

}  // namespace quillet::cli
