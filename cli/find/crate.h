// Which files quillet-expand reads, and what it knows of the crate each
// belongs to. A directory (or no argument, inside a crate) stands for the
// crate of its nearest Cargo.toml, and a workspace for its members too.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "find/manifest.h"
#include "problem.h"

namespace quillet::cli {

struct Crate {
  std::optional<Manifest> manifest;  // none for a file outside any crate
  int edition = 2021;                // the manifest's, or rustc's default without one
};

struct SourceFile {
  std::string path;   // to open; "-" is standard input
  std::string name;   // as diagnostics show it
  std::size_t crate;  // index into `Sources::crates`
  bool root = false;  // a target's root: the files its modules name are read with it
  bool test = false;  // the root of a test or bench target, which cargo builds with `--test`: cfg(test) holds
};

struct Sources {
  std::vector<Crate> crates;
  std::vector<SourceFile> files;
  std::vector<Problem> problems;  // arguments that name no file or crate, manifests that cannot be read
};

// The root of every target of a crate as cargo finds them (src/lib.rs,
// src/main.rs, src/bin/, tests/, examples/, benches/, build.rs), sorted, then
// those its manifest places (`[lib] path`, `[[bin]] path`, …), of
// each workspace member and of the path dependencies inside the workspace's
// folder that are not excluded, which cargo makes members too; a file
// argument as it is, or as a root when `roots` is set.
[[nodiscard]] Sources find_sources(const std::vector<std::string>& args, bool roots = false);

// Cargo's `cyclic package dependency` error for the first package that the
// packages of `manifests` reach and that needs itself to build, through
// path dependencies (dev-dependencies may loop); none when there is none.
[[nodiscard]] std::optional<std::string> path_dependency_cycle(const std::vector<std::filesystem::path>& manifests);

// The roots of the targets cargo finds in the package at `dir` without a
// `[lib]` or `[[bin]]` path: src/lib.rs, src/main.rs, src/bin/NAME.rs and
// src/bin/NAME/main.rs, the same under tests/, examples/ and benches/, and
// build.rs; relative to `dir`, sorted.
[[nodiscard]] std::vector<std::filesystem::path> target_roots(const std::filesystem::path& dir);

// The one walk of a package's folders, for both front ends: the `.rs` files
// under `dir` (or `dir` itself, a file), relative to `base` (as found when
// `base` is empty), without target/, hidden directories, nor the folders of
// other packages (a Cargo.toml of their own).
void rust_files(const std::filesystem::path& dir, const std::filesystem::path& base,
                std::vector<std::filesystem::path>& found);

}  // namespace quillet::cli
