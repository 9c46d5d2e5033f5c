// The tool's Windows calls (cli/win32.h): a program run with no shell gets
// its arguments back exactly as they were given, reads all of its input
// while its output is read, and hands back its exit status. The program is
// this test binary itself, as a child that echoes.
#if defined(_WIN32)

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "win32.h"

#include <shellapi.h>

namespace quillet::cli::win32 {
namespace {

constexpr const char* child_variable = "QUILLET_WIN32_ECHO_CHILD";

// In the child only: prints each argument after the marker, then its input,
// and exits with 7.
TEST(Win32Child, Echo) {
  if (!std::getenv(child_variable)) GTEST_SKIP() << "the child of Win32.RunsAProgram";
  binary_stdio();
  std::string out = "<<args";
  bool after = false;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 0; argv && i < argc; ++i) {
    int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), n, nullptr, nullptr);
    if (after) out += "\n[" + arg + "]";
    after = after || arg == "--";
  }
  out += "\n<<input\n";
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, stdin)) > 0;) out.append(buf, n);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  std::_Exit(7);
}

TEST(Win32, RunsAProgramWithItsArgumentsInputAndStatus) {
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  ASSERT_GT(n, 0u);
  ASSERT_TRUE(SetEnvironmentVariableA(child_variable, "1"));
  const std::vector<std::string> args{"plain", "two words", "", "a \"quoted\" word", "back\\slash\\",
                                      "tail\\\\\"", "\\\\server\\share\\", "tab\there", "ünïcode"};
  std::vector<std::string> argv{self, "--gtest_filter=Win32Child.Echo", "--"};
  argv.insert(argv.end(), args.begin(), args.end());
  // More than a pipe holds, both ways: the child echoes while it reads.
  std::string input;
  for (int i = 0; input.size() < (1u << 20); ++i) input += "line " + std::to_string(i) + "\r\n\x1a";
  auto ran = run(argv, &input, false);
  SetEnvironmentVariableA(child_variable, nullptr);
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->first, 7);
  std::string expected = "<<args";
  for (const std::string& a : args) expected += "\n[" + a + "]";
  expected += "\n<<input\n" + input;
  std::size_t at = ran->second.find("<<args");
  ASSERT_NE(at, std::string::npos) << ran->second.substr(0, 2000);
  EXPECT_EQ(ran->second.substr(at, 4000), expected.substr(0, 4000));
  EXPECT_TRUE(ran->second.substr(at) == expected) << "the input came back changed or cut";
}

TEST(Win32, FindsOnlyProgramsOnPath) {
  EXPECT_FALSE(find_program("quillet-no-such-program"));
  // A name with a directory is taken as it is, ".exe" added.
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  ASSERT_GT(n, 0u);
  std::string path(self, n);
  ASSERT_GT(path.size(), 4u);
  EXPECT_TRUE(find_program(path));
  EXPECT_TRUE(find_program(path.substr(0, path.size() - 4)));
  // A batch file is never run: cmd.exe would read its arguments.
  std::string bat = path.substr(0, path.size() - 4) + "-probe.bat";
  if (std::FILE* f = std::fopen(bat.c_str(), "wb")) {
    std::fputs("@echo off\r\n", f);
    std::fclose(f);
  }
  EXPECT_FALSE(find_program(bat));
  std::remove(bat.c_str());
}

}  // namespace
}  // namespace quillet::cli::win32

#endif
