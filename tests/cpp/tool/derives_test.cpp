// Which items quillet-expand finds, and what it hands the derive. The
// agreement test checks the handed tokens against the compiler's own; these
// cases cover where derives hide and where an item ends.
#include "lexer/source_text.h"
#include "read/derives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::cli {
namespace {

std::vector<std::string> names(std::string_view source) {
  LexedSource lx = lex(source);
  std::vector<std::string> out;
  for (const DeriveSite& s : find_derives(lx)) out.push_back(s.kind + " " + s.name + " " + s.path);
  return out;
}

TEST(Derives, FoundAtAnyDepthAndInOrder) {
  std::string_view src = R"(
    #[derive(Display)] struct A;
    mod m { #[derive(quillet::Display)] pub(crate) enum B { X } }
    fn f() { let x = { #[derive(::quillet::Display)] union C { a: u8 } }; }
    #[derive(Debug)] struct NotOurs;
    #[derive(other::Display)] struct NotOursEither;
    #[cfg_attr(x, derive(Display))] struct Conditional;
    macro_rules! m { () => { #[derive(Display)] struct $name; } }
    #[derive(Display)] fn g() {}
    #[derive(Display)] struct D;
  )";
  std::vector<std::string> want = {"struct A Display", "enum B quillet::Display", "union C ::quillet::Display",
                                   "  Display", "struct D Display"};
  EXPECT_EQ(names(src), want);
}

TEST(Derives, ItemEnds) {
  // The body of `S` ends at its braces, not at the block of a const default
  // nor after `->` in a bound; the tuple struct ends at its `;`.
  std::string_view src = R"(
    #[derive(Display)] struct S<const N: usize = { 1 }, F: Fn() -> u8> where F: Copy { f: F }
    #[derive(Display)] struct T<X>(X) where X: Copy;
    #[derive(Display)] struct U;
  )";
  LexedSource lx = lex(src);
  std::vector<DeriveSite> sites = find_derives(lx);
  ASSERT_EQ(sites.size(), 3u);
  EXPECT_EQ(to_source(derive_input(lx, sites[0])).substr(0, 9), "struct S<");
  auto last = [](const TokenStream& ts) { return ts[last_tree(ts, whole_stream(ts))]; };
  EXPECT_TRUE(last(derive_input(lx, sites[0])).is_group(Delim::brace));
  EXPECT_TRUE(last(derive_input(lx, sites[1])).is_punct(';'));
  EXPECT_EQ(sites[2].name, "U");
}

TEST(Derives, DeriveAttributesRemovedUpToOurs) {
  // As the compiler does: derives before and in the one listing ours are
  // gone, later ones and every other attribute stay, in order.
  std::string_view src =
      "/// doc\n#[derive(Debug)]\n#[allow(x)]\n#[derive(Display, Clone)]\n#[derive(PartialEq)]\nstruct S;";
  LexedSource lx = lex(src);
  std::vector<DeriveSite> sites = find_derives(lx);
  ASSERT_EQ(sites.size(), 1u);
  TokenStream input = derive_input(lx, sites[0]);
  EXPECT_EQ(to_source(input), "#[doc = \" doc\"] #[allow(x)] #[derive(PartialEq)] struct S;");
  EXPECT_EQ(sites[0].path_span.line, 4u);
  EXPECT_EQ(sites[0].path_span.col, 10u);
  EXPECT_EQ(sites[0].attr_span.col, 1u);
  // Spans of the input are the lexed tokens they came from.
  EXPECT_EQ(lx.token_text(input[TokenIndex(7)].span.index), "allow");
}

}  // namespace
}  // namespace quillet::cli
