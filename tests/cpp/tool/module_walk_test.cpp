// The module walk of crate mode on trees that rustc cannot compare with:
// files it would wait on or read forever, and include! trees that it
// would walk an exponential number of times. Each run is a child with an
// alarm, so that a hang fails the test instead of stalling it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "front/quillet_expand.h"

namespace {

namespace fs = std::filesystem;

struct Crate {
  fs::path dir;
  explicit Crate(const std::string& name) {
    dir = fs::temp_directory_path() / ("quillet-walk-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
    write("Cargo.toml", "[package]\nname = \"" + name + "\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
  }
  ~Crate() { fs::remove_all(dir); }
  void write(const std::string& file, const std::string& text) const { std::ofstream(dir / file) << text; }
};

// Windows has no alarm: there CTest's own timeout ends a hang.
#if defined(_WIN32)
#define QUILLET_ALARM(seconds) void(0)
#else
#define QUILLET_ALARM(seconds) alarm(seconds)
#endif

// The tool's exit status on the crate, in a child that may take 20 s.
#define EXPECT_TOOL(crate, status, stderr_regex)                                             \
  EXPECT_EXIT(                                                                                 \
      {                                                                                        \
        QUILLET_ALARM(20);                                                                     \
        std::_Exit(quillet::cli::expand_main({"--check", (crate).dir.string()}));             \
      },                                                                                       \
      ::testing::ExitedWithCode(status), stderr_regex)

#if !defined(_WIN32)  // FIFOs and /dev are Unix's
TEST(ModuleWalk, SpecialFilesAreNotRead) {
  // A FIFO with no writer, which rustc would wait on, and devices it would
  // read without end.
  struct Case {
    const char* name;
    const char* decl;
  };
  const Case cases[] = {
      {"fifo", "#[path = \"pipe.rs\"]\nmod pipe;\n"},
      {"zero", "#[path = \"/dev/zero\"]\nmod zero;\n"},
      {"urandom", "include!(\"/dev/urandom\");\n"},
  };
  for (const Case& c : cases) {
    Crate crate(c.name);
    crate.write("src/lib.rs", c.decl);
    ASSERT_EQ(mkfifo((crate.dir / "src/pipe.rs").c_str(), 0600), 0);
    EXPECT_TOOL(crate, 1, "error: couldn't read `[^`]*`: not a regular file\n --> [^\n]*src/lib.rs:") << c.name;
  }
  // A device that ends is read, as rustc reads it: /dev/null is an empty module.
  Crate null("null");
  null.write("src/lib.rs", "#[path = \"/dev/null\"]\nmod nothing;\n");
  EXPECT_TOOL(null, 0, "^$");
}
#endif

TEST(ModuleWalk, IncludeTreesAreWalkedOncePerPlace) {
  // Each file includes the next twice: 2^40 paths through 40 files, well
  // within the recursion limit.
  Crate crate("diamonds");
  crate.write("src/lib.rs", "include!(\"f1.rs\");\ninclude!(\"f1.rs\");\n");
  for (int i = 1; i < 40; ++i) {
    std::string next = "include!(\"f" + std::to_string(i + 1) + ".rs\");\n";
    crate.write("src/f" + std::to_string(i) + ".rs", next + next);
  }
  crate.write("src/f40.rs", "pub fn deep() {}\n");
  EXPECT_TOOL(crate, 0, "^$");
}

}  // namespace
