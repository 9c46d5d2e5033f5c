// What quillet-expand needs of a crate's Cargo.toml: its edition, the names
// it gives the quillet dependency, and its features. A small reader of the
// TOML that manifests use (tables, dotted keys, strings, arrays, inline
// tables), not a general one.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "problem.h"

namespace quillet::cli {

struct Manifest {
  std::filesystem::path path;        // of the Cargo.toml
  std::string package;               // [package] name; empty for a virtual workspace
  std::string version = "0.0.0";     // [package] version, cargo's default when none is written
  int edition = 2015;                // Cargo's default when none is written
  bool edition_from_workspace = false;
  bool is_workspace = false;         // has a [workspace] table
  std::optional<int> workspace_edition;  // [workspace.package] edition
  std::vector<std::string> members;      // [workspace] members, as written (`crates/*`)
  std::vector<std::string> excludes;     // [workspace] exclude, as written
  std::vector<std::string> default_members;  // [workspace] default-members, as written
  std::vector<std::string> path_dependencies;  // the `path` of every dependency, as written
  // The path dependencies that build before the package (dev-dependencies
  // never do, and may form cycles): each name, as the manifest keys it, and path.
  std::vector<std::pair<std::string, std::string>> build_order_paths;
  std::vector<std::string> build_order_inherited;  // the same taken with `workspace = true`
  std::vector<std::string> inherited_dependencies;  // dependencies taken with `workspace = true`
  std::map<std::string, std::string> workspace_dependency_paths;  // [workspace.dependencies]: name to `path`
  std::vector<std::string> quillet_names;  // the dependency's names in code, e.g. "mydoc"
  std::vector<std::string> quillet_renames;  // the dependency keys that rename quillet, as written
  std::string quillet_path;  // the `path` of the quillet dependency, as written; empty if none
  std::map<std::string, std::vector<std::string>> features;  // [features], `default` included
  std::vector<std::string> target_paths;  // the `path` of [lib] and of each [[bin]], [[test]], [[example]], [[bench]]
};

// Why cargo refuses a manifest, in cargo's words (what follows `error: `):
// a TOML error drawn under its place (`syntax`), or what the TOML says
// refused as a chain of causes.
struct ManifestProblem : Problem {
  bool syntax = false;
};

// Reads `path`, or says why it cannot, or why cargo would not.
[[nodiscard]] Fallible<Manifest, ManifestProblem> read_manifest(const std::filesystem::path& path);

// What cargo's configuration files say of how it runs rustc: the
// settings the tool needs to ask rustc for the cfg cargo builds with.
struct CargoConfig {
  std::optional<std::string> target;  // build.target
  std::optional<std::string> rustc;   // build.rustc
  std::optional<std::vector<std::string>> build_rustflags;  // build.rustflags
  // target.<triple>.rustflags and target.'cfg(…)'.rustflags, by the key as written.
  std::vector<std::pair<std::string, std::vector<std::string>>> target_rustflags;
};

// The configuration cargo reads when run in `dir`: `.cargo/config.toml` (or
// `.cargo/config`) in it and in each folder above, then CARGO_HOME's (or
// ~/.cargo's), merged as cargo merges them (a nearer file wins a setting,
// and lists are joined, the nearer file's last). Files that cannot be read
// are left out: cargo reports them itself.
[[nodiscard]] CargoConfig cargo_config(const std::filesystem::path& dir);

// The nearest Cargo.toml at or above `dir`.
[[nodiscard]] std::optional<std::filesystem::path> nearest_manifest(std::filesystem::path dir);

// The edition of the crate whose manifest is `m`, with `edition.workspace
// = true` looked up in the workspace root above it.
[[nodiscard]] int crate_edition(const Manifest& m);

}  // namespace quillet::cli
