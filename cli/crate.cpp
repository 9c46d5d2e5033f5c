#include "crate.h"

#include <algorithm>
#include <filesystem>

namespace quillet::cli {
namespace fs = std::filesystem;
namespace {

class SourceFinder {
 public:
  Sources run(const std::vector<std::string>& args) {
    if (args.empty()) {
      std::error_code ec;
      fs::path cwd = fs::current_path(ec);
      std::optional<fs::path> m = nearest_manifest(cwd);
      if (!m) {
        out_.problems.push_back("no file given, and no Cargo.toml in `" + cwd.string() + "` or above");
      } else {
        whole_crate(*m, fs::relative(m->parent_path(), cwd, ec));
      }
    }
    for (const std::string& arg : args) {
      std::error_code ec;
      if (arg != "-" && fs::is_directory(arg, ec)) {
        std::optional<fs::path> m = nearest_manifest(arg);
        if (!m) {
          out_.problems.push_back("no Cargo.toml in `" + arg + "` or above");
          continue;
        }
        // Names as the user wrote the directory, so that they can be opened.
        fs::path root = m->parent_path();
        fs::path shown = (fs::path(arg) / fs::relative(root, fs::absolute(arg, ec), ec)).lexically_normal();
        whole_crate(*m, shown);
      } else {
        std::optional<fs::path> m = arg == "-" ? nearest_manifest(fs::current_path(ec))
                                               : nearest_manifest(fs::absolute(arg, ec).parent_path());
        out_.files.push_back({arg, arg == "-" ? "<stdin>" : arg, crate_of(m)});
      }
    }
    return std::move(out_);
  }

 private:
  std::size_t crate_of(const std::optional<fs::path>& manifest) {
    fs::path key = manifest ? fs::weakly_canonical(*manifest) : fs::path();
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == key) return i;
    }
    Crate c;
    if (manifest) {
      std::string problem;
      c.manifest = read_manifest(*manifest, problem);
      if (!c.manifest) out_.problems.push_back(problem);
      if (c.manifest) c.edition = crate_edition(*c.manifest);
    }
    keys_.push_back(key);
    out_.crates.push_back(std::move(c));
    return out_.crates.size() - 1;
  }

  // `shown` is the crate's root as diagnostics name it.
  void whole_crate(const fs::path& manifest, const fs::path& shown) {
    std::size_t index = crate_of(manifest);
    if (visited(index)) return;
    fs::path root = manifest.parent_path();
    std::vector<fs::path> found;
    for (const char* dir : {"src", "tests", "examples", "benches"}) collect(root, dir, found);
    std::sort(found.begin(), found.end());
    for (const fs::path& rel : found) {
      out_.files.push_back({(root / rel).string(), (shown / rel).lexically_normal().string(), index});
    }
    if (out_.crates[index].manifest) members(*out_.crates[index].manifest, root, shown);
  }

  bool visited(std::size_t index) {
    if (std::find(done_.begin(), done_.end(), index) != done_.end()) return true;
    done_.push_back(index);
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
          if (it->is_directory(ec)) dirs.push_back(fs::relative(it->path(), root, ec));
        }
        std::sort(dirs.begin(), dirs.end());
      } else {
        dirs.emplace_back(member);
      }
      for (const fs::path& d : dirs) {
        if (d.empty() || d == ".") continue;
        fs::path cargo = root / d / "Cargo.toml";
        if (fs::is_regular_file(cargo, ec)) whole_crate(cargo, (shown / d).lexically_normal());
      }
    }
  }

  static void collect(const fs::path& root, const char* dir, std::vector<fs::path>& found) {
    std::error_code ec;
    fs::path base = root / dir;
    if (!fs::is_directory(base, ec)) return;
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_directory(ec)) {
        // A directory with a Cargo.toml of its own is another crate.
        if (it->path().filename() == "target" || fs::is_regular_file(it->path() / "Cargo.toml", ec)) {
          it.disable_recursion_pending();
        }
        continue;
      }
      if (it->path().extension() == ".rs" && it->is_regular_file(ec)) found.push_back(fs::relative(it->path(), root, ec));
    }
  }

  Sources out_;
  std::vector<fs::path> keys_;
  std::vector<std::size_t> done_;
};

}  // namespace

Sources find_sources(const std::vector<std::string>& args) { return SourceFinder().run(args); }

}  // namespace quillet::cli
