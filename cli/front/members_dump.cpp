// quillet-members [DIR]: the manifest of every package that crate mode
// reads for DIR (default: the current directory), one absolute path a line,
// sorted; then the problems found, each on a line after `error: `. The
// golden tests compare the packages with `cargo metadata`'s workspace
// members.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "find/crate.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  quillet::cli::Sources sources = quillet::cli::find_sources(args);
  std::vector<std::string> manifests;
  for (const quillet::cli::Crate& c : sources.crates) {
    std::error_code ec;
    if (c.manifest && !c.manifest->package.empty()) manifests.push_back(std::filesystem::weakly_canonical(c.manifest->path, ec).string());
  }
  std::sort(manifests.begin(), manifests.end());
  for (const std::string& m : manifests) std::printf("%s\n", m.c_str());
  for (const quillet::cli::Problem& p : sources.problems) std::printf("error: %s\n", p.message.c_str());
  return sources.problems.empty() ? 0 : 1;
}
