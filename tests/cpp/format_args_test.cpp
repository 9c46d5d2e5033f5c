// The tool's fast path past messages that need no full reading: a message
// taken for plain must be one rustc reads without a word.
#include "check/format_args.h"

#include <gtest/gtest.h>

namespace quillet::cli {
namespace {

TEST(FormatIsPlain, OnlyWhatRustcReadsWithoutAWord) {
  struct Case {
    const char* text;
    std::size_t arguments;
    bool plain;
  };
  const Case cases[] = {
      {"no holes", 0, true},
      {"{} and {}", 2, true},
      {"{{}} {}", 1, true},
      {"{:>8} {:?} {:#x} {:08.3} {:+e} {:X?} {:.1} {:<0}", 8, true},
      {"{}", 0, false},          // a hole with no argument
      {"text", 1, false},        // an argument never used
      {"{:}<?", 1, false},       // `}` is a fill there
      {"{:x<5}", 1, false},      // fills are left to the full reading
      {"{:q}", 1, false},        // an unknown trait
      {"{:5>}", 1, false},       // alignment after the width
      {"{:.*}", 1, false},
      {"{:1$}", 1, false},
      {"{:.}", 1, false},
      {"{:99999}", 1, false},    // past u16
      {"{:??}", 1, false},
      {"{ }", 1, false},
      {"{a}", 0, false},         // a captured name
      {"{0}", 1, false},
      {"}", 0, false},
      {"{", 0, false},
      {"{:", 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(format_is_plain(c.text, c.arguments), c.plain) << c.text;
}

}  // namespace
}  // namespace quillet::cli
